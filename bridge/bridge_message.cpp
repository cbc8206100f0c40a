// The reader runs nlohmann's SAX parser over an iterator that counts the
// bytes the lexer has taken, so every fault can be placed at a line and
// column, and repeated keys are seen before the object collapses them.
#include "bridge/bridge_message.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

#include "text/json_fault.hpp"

namespace zelvor::bridge {

// Turns a posted message into a `BridgeMessage` in a single parse. `readBridgeMessage` owns the
// byte count, the iterator advances it, and the reader sees it by reference. A SAX event first
// notes its kind and end offset in `last_` and `lastEnd_`, from which later tokens and faults are
// located. Values then go to a reserved field, at the top level, or into `args` through the stack
// of open frames. A handler that fails stores its text and returns false, which stops the parser.
std::string childPath(std::string_view parent, std::string_view key) {
  std::string path(parent);
  path += '/';
  // Escaping keeps paths distinct: key "a/b" at the top gives "/a~1b", while key "b" inside "a"
  // gives "/a/b".
  for (char c : key) {
    if (c == '~') {
      path += "~0";
    } else if (c == '/') {
      path += "~1";
    } else {
      path += c;
    }
  }
  return path;
}

namespace {

// Advancing it counts the bytes read; the lexer reads strictly in order.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, std::size_t* count) : at_(at), count_(count) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    ++*count_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.at_ == b.at_; }

 private:
  const char* at_;
  // A pointer, so copies the parser makes of the iterator still advance one shared total.
  std::size_t* count_;
};

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The library's error id for a number too large for a double.
constexpr int kNumberOverflow = 406;

std::string_view lexerFaultText(text::JsonTokenFault fault) {
  switch (fault) {
    case text::JsonTokenFault::ControlCharacter:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case text::JsonTokenFault::InvalidEscape: return "invalid escape";
    case text::JsonTokenFault::LoneLeadingSurrogate: return "lone leading surrogate in hex escape";
    case text::JsonTokenFault::LoneTrailingSurrogate:
    case text::JsonTokenFault::IllFormedUtf8: return "invalid unicode code point";
    case text::JsonTokenFault::InvalidNumber: return "invalid number";
    case text::JsonTokenFault::None:
    case text::JsonTokenFault::MissingClosingQuote:
    case text::JsonTokenFault::InvalidLiteral:
    case text::JsonTokenFault::InvalidByteOrderMark: break;
  }
  return "expected value";
}

// Top-level keys that fill message fields instead of going into `args`; `None` marks an ordinary
// argument.
enum class Reserved { None, Cmd, Callback, Error, HostModule };

// The match is exact and case-sensitive, so "Cmd" is an ordinary argument.
Reserved reservedKey(std::string_view key) {
  if (key == "cmd") return Reserved::Cmd;
  if (key == "callback") return Reserved::Callback;
  if (key == "error") return Reserved::Error;
  if (key == "__hostModule") return Reserved::HostModule;
  return Reserved::None;
}

class MessageReader {
 public:
  // `text` must be the same bytes the iterators walk, because the count is used as an index into
  // it. Both must outlive the reader.
  MessageReader(std::string_view text, const std::size_t& consumed) : text_(text), consumed_(consumed) {}

  // --- SAX interface ---------------------------------------------------
  bool null() { return scalar(Json(nullptr), consumed_); }
  bool boolean(bool value) { return scalar(Json(value), consumed_); }
  bool number_integer(std::int64_t value) { return scalar(Json(value), numberEnd()); }
  bool number_unsigned(std::uint64_t value) { return scalar(Json(value), numberEnd()); }
  bool number_float(double value, const std::string&) {
    // Found before `scalar` overwrites `last_` and `lastEnd_`, which the scan starts from.
    std::size_t end = numberEnd();
    if (!std::isfinite(value)) return failAt("number out of range", end);
    return scalar(Json(value), end);
  }
  // The lexer stops right on the closing quote, so unlike for numbers the byte count is already
  // the token's end.
  bool string(std::string& value) { return scalar(Json(std::move(value)), consumed_); }
  bool binary(Json::binary_t&) { return failAt("expected value", consumed_); }

  bool start_object(std::size_t) { return startContainer(true); }
  bool start_array(std::size_t) { return startContainer(false); }

  bool key(std::string& key) {
    last_ = Last::Key;
    lastEnd_ = consumed_;
    // The parser reports a key only inside an open object, so the stack is not empty here.
    Frame& frame = frames_.back();
    // With one frame open this is the message object itself. In {"x":{"cmd":1}} the inner "cmd" is
    // a plain argument.
    if (frames_.size() == 1) {
      Reserved reserved = reservedKey(key);
      if (reserved != Reserved::None) {
        // A repeated reserved key is refused at once, whereas a repeated argument is just recorded
        // for the decoders.
        if (seen(reserved)) return failAt("duplicate field `" + key + "`", consumed_);
        markSeen(reserved);
        // The value arrives with the next event. `pendingKey` is left alone, so a reserved key
        // does not reach `args`.
        pendingReserved_ = reserved;
        return true;
      }
      pendingReserved_ = Reserved::None;
    }
    // This copies the key, so it must come before the move below.
    if (!frame.keys.insert(key).second) message_.duplicates.add(frame.path, key);
    frame.pendingKey = std::move(key);
    return true;
  }

  bool end_object() { return endContainer(); }
  bool end_array() { return endContainer(); }

  bool parse_error(std::size_t position, const std::string&, const Json::exception& fault) {
    describeSyntaxFault(position, fault.id);
    return false;
  }

  // --- results -----------------------------------------------------------
  [[nodiscard]] bool failed() const { return failure_.has_value(); }
  // Call only when `failed()` is true; the optional is dereferenced unchecked.
  [[nodiscard]] const std::string& failure() const { return *failure_; }
  // Moves the message out, so call it once, after a successful parse.
  BridgeMessage take() { return std::move(message_); }

  // Faults found before parsing starts are placed like the parser's own.
  bool failAtOffending(const std::string& description, std::size_t index) {
    return failAtColumn(description, index, true);
  }

 private:
  // The kind of the last event tells which separator may come next and, in a syntax fault, what
  // was expected.
  enum class Last { Nothing, ContainerStart, Key, Value };

  struct Frame {
    bool object = true;
    // Points into the tree under `message_.args`. A parent gains no members while its child is
    // open, so the child's node does not move.
    Json* node = nullptr;
    std::string path;
    std::set<std::string> keys;
    std::string pendingKey;
    // Index of the next array element, used to build the paths of nested containers.
    std::size_t elements = 0;
  };

  // The lexer reads one byte past a number before reporting it, so its end
  // is found by scanning the number from where its token starts.
  [[nodiscard]] std::size_t numberEnd() const {
    // In {"a":-3.5e2} the key ends at index 4, the token starts at 5 and the scan stops at 11, on
    // the brace, while the lexer has already counted 12 bytes.
    std::size_t at = tokenStart();
    auto digits = [&] {
      while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') ++at;
    };
    if (at < text_.size() && text_[at] == '-') ++at;
    // JSON allows no digit after a leading zero, so "01" is the number 0 followed by another
    // token.
    if (at < text_.size() && text_[at] == '0') {
      ++at;
    } else {
      digits();
    }
    if (at < text_.size() && text_[at] == '.') {
      ++at;
      digits();
    }
    if (at < text_.size() && (text_[at] == 'e' || text_[at] == 'E')) {
      ++at;
      if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) ++at;
      digits();
    }
    return at;
  }

  // Where the token after the last reported event starts: past white space
  // and the one separator that event may be followed by.
  [[nodiscard]] std::size_t tokenStart() const {
    std::size_t at = skipSpace(lastEnd_);
    char separator = last_ == Last::Key ? ':' : last_ == Last::Value ? ',' : '\0';
    if (separator != '\0' && at < text_.size() && text_[at] == separator) at = skipSpace(at + 1);
    return at;
  }

  [[nodiscard]] bool seen(Reserved key) const {
    switch (key) {
      case Reserved::Cmd: return haveCmd_;
      case Reserved::Callback: return haveCallback_;
      case Reserved::Error: return haveError_;
      case Reserved::HostModule: return haveHostModule_;
      case Reserved::None: break;
    }
    return false;
  }
  void markSeen(Reserved key) {
    switch (key) {
      case Reserved::Cmd: haveCmd_ = true; break;
      case Reserved::Callback: haveCallback_ = true; break;
      case Reserved::Error: haveError_ = true; break;
      case Reserved::HostModule: haveHostModule_ = true; break;
      case Reserved::None: break;
    }
  }

  bool scalar(Json value, std::size_t end) {
    last_ = Last::Value;
    lastEnd_ = end;
    // No open container means the whole text is a bare scalar, but a message must be an object.
    if (frames_.empty()) {
      return failAt(invalidType(value, "struct BridgeMessage"), end);
    }
    if (frames_.size() == 1 && pendingReserved_ != Reserved::None) {
      Reserved key = pendingReserved_;
      // Cleared before use, so that the next value is not taken for this key's.
      pendingReserved_ = Reserved::None;
      return reservedValue(key, std::move(value), end);
    }
    place(std::move(value));
    return true;
  }

  bool reservedValue(Reserved key, Json value, std::size_t end) {
    switch (key) {
      case Reserved::Cmd:
        if (!value.is_string()) return failAt(invalidType(value, "a string"), end);
        message_.cmd = value.get<std::string>();
        return true;
      case Reserved::Callback:
      case Reserved::Error: {
        std::uint64_t id = 0;
        // Non-negative integers normally arrive unsigned. "-0" arrives signed and gives 0, -1 is
        // an invalid value, and 1.0 or an integer beyond 64 bits arrives as a double and is an
        // invalid type.
        if (value.is_number_unsigned()) {
          id = value.get<std::uint64_t>();
        } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
          id = static_cast<std::uint64_t>(value.get<std::int64_t>());
        } else if (value.is_number_integer()) {
          return failAt("invalid value: " + describeFound(value) + ", expected u64", end);
        } else {
          return failAt(invalidType(value, "u64"), end);
        }
        (key == Reserved::Callback ? message_.callback : message_.error) = id;
        return true;
      }
      case Reserved::HostModule:
        // The key still counts as seen, so a second one is a duplicate even after null.
        if (value.is_null()) {
          message_.hostModule.reset();
        } else if (value.is_string()) {
          message_.hostModule = value.get<std::string>();
        } else {
          return failAt(invalidType(value, "a string"), end);
        }
        return true;
      case Reserved::None: break;
    }
    return true;
  }

  // Puts a finished value into the innermost open container.
  Json* place(Json value) {
    Frame& frame = frames_.back();
    if (frame.object) {
      // Finds or creates the member, so a repeated key overwrites the earlier value. The returned
      // address lets `startContainer` fill a nested container in place.
      Json& slot = (*frame.node)[frame.pendingKey];
      slot = std::move(value);
      return &slot;
    }
    frame.node->push_back(std::move(value));
    ++frame.elements;
    return &frame.node->back();
  }

  bool startContainer(bool object) {
    last_ = Last::ContainerStart;
    lastEnd_ = consumed_;
    // The message object counts too: 128 containers may be open at once, and the 129th is refused.
    if (frames_.size() >= kMaxNesting) return failAt("recursion limit exceeded", consumed_);
    if (frames_.empty()) {
      if (!object) return failAt(invalidType(Json::array(), "struct BridgeMessage"), consumed_);
      Frame top;
      // The message object is `args` itself, with the reserved keys held back. Its path is empty,
      // so member "x" gets "/x".
      top.node = &message_.args;
      frames_.push_back(std::move(top));
      return true;
    }
    if (frames_.size() == 1 && pendingReserved_ != Reserved::None) {
      Reserved key = pendingReserved_;
      pendingReserved_ = Reserved::None;
      std::string_view wanted = key == Reserved::Callback || key == Reserved::Error ? "u64" : "a string";
      return failAt(invalidType(object ? Json::object() : Json::array(), wanted), consumed_);
    }
    Frame& parent = frames_.back();
    // Built before `place`, which raises `elements`; afterwards the index would be one too high.
    // The second element of "/list" is "/list/1".
    std::string path = parent.object ? childPath(parent.path, parent.pendingKey)
                                     : childPath(parent.path, std::to_string(parent.elements));
    Frame child;
    child.object = object;
    child.path = std::move(path);
    child.node = place(object ? Json::object() : Json::array());
    // May reallocate the stack, so `parent` must not be used after this.
    frames_.push_back(std::move(child));
    return true;
  }

  bool endContainer() {
    last_ = Last::Value;
    lastEnd_ = consumed_;
    frames_.pop_back();
    if (!frames_.empty()) return true;
    // Checked in this order, so when several fields are missing the first one here is named. The
    // flags record that the key appeared; `reservedValue` has already checked its value.
    if (!haveCmd_) return failAt("missing field `cmd`", consumed_);
    if (!haveCallback_) return failAt("missing field `callback`", consumed_);
    if (!haveError_) return failAt("missing field `error`", consumed_);
    // The parser still has to reach the end of the input; a syntax fault from here on means
    // trailing characters.
    complete_ = true;
    return true;
  }

  // The reader places a fault after the bytes it has taken ("after") or on
  // the byte it could not take ("offending").
  bool failAt(const std::string& description, std::size_t after) { return failAtColumn(description, after, false); }

  // Returns false so that a handler can return the call directly and stop the parser.
  bool failAtColumn(const std::string& description, std::size_t index, bool offending) {
    failure_ = description + " at " + text::jsonFaultPosition(text_, index, offending);
    return false;
  }

  [[nodiscard]] std::size_t skipSpace(std::size_t from) const {
    while (from < text_.size() && isJsonSpace(text_[from])) ++from;
    return from;
  }

  // `position` counts the bytes the lexer read; `id` is the library's error id.
  void describeSyntaxFault(std::size_t position, int id) {
    // Tested first, since the remaining cases assume an unfinished message. In "{...} x" the fault
    // is placed on the x.
    if (complete_) {
      failAtOffending("trailing characters", skipSpace(lastEnd_));
      return;
    }
    const text::JsonStop stop = text::jsonStopAt(text_, position);
    // The lexer counts the end of input as one byte read.
    if (position > text_.size()) {
      bool inString = stop.fault == text::JsonTokenFault::MissingClosingQuote;
      failAt("EOF while parsing " + std::string(inString ? "a string" : eofContext()), text_.size());
      return;
    }
    if (id == kNumberOverflow) {
      // No event was reported for this number, so `lastEnd_` still lies before it and the scan
      // works.
      failAt("number out of range", numberEnd());
      return;
    }
    if (stop.fault != text::JsonTokenFault::None && stop.fault != text::JsonTokenFault::InvalidLiteral) {
      // The fault lies on the last byte read, one before the count; the test for 0 keeps the
      // unsigned subtraction from wrapping.
      failAtOffending(std::string(lexerFaultText(stop.fault)), position == 0 ? 0 : position - 1);
      return;
    }
    // A whole token was wrong: find where it starts and say what was expected there.
    std::size_t at = skipSpace(lastEnd_);
    bool inObject = !frames_.empty() && frames_.back().object;
    std::string description = "expected value";
    switch (last_) {
      case Last::Nothing: break;
      case Last::ContainerStart:
        // {1 gives this text, while [1 goes on normally because an array takes a value here.
        if (inObject) description = "key must be a string";
        break;
      case Last::Key:
        // With the colon present, the value after it is at fault; in {"a" 1} the colon itself is
        // missing.
        if (at < text_.size() && text_[at] == ':') {
          at = skipSpace(at + 1);
        } else {
          description = "expected `:`";
        }
        break;
      case Last::Value:
        // {"a":1,} is a trailing comma, placed on the brace; {"a":1,2} needs a string key; {"a":1
        // 2} lacks a separator.
        if (at < text_.size() && text_[at] == ',') {
          at = skipSpace(at + 1);
          char next = at < text_.size() ? text_[at] : '\0';
          if (next == (inObject ? '}' : ']')) {
            description = "trailing comma";
          } else if (inObject) {
            description = "key must be a string";
          }
        } else {
          description = inObject ? "expected `,` or `}`" : "expected `,` or `]`";
        }
        break;
    }
    char first = at < text_.size() ? text_[at] : '\0';
    // Where a value was expected, a word starting like true, false or null counts as a misspelt
    // literal, so "nul" gives "expected ident".
    if (description == "expected value" && (first == 't' || first == 'f' || first == 'n')) {
      description = "expected ident";
    }
    failAtOffending(description, at);
  }

  // What the input ended in, outside a string.
  [[nodiscard]] std::string_view eofContext() const {
    std::size_t end = text_.size();
    while (end > 0 && isJsonSpace(text_[end - 1])) --end;
    if (end == 0 || frames_.empty()) return "a value";
    // Examples: {"a": ends in a value, {"a":1, in an object, {"a":[1 in a list, and {"a":[1, in a
    // value again.
    char lastByte = text_[end - 1];
    bool inObject = frames_.back().object;
    if (lastByte == ':') return "a value";
    if (lastByte == ',') return inObject ? "an object" : "a value";
    return inObject ? "an object" : "a list";
  }

  std::string_view text_;
  const std::size_t& consumed_;
  BridgeMessage message_;
  std::vector<Frame> frames_;
  // Set by `key` and consumed by the next value or container start at the top level.
  Reserved pendingReserved_ = Reserved::None;
  bool haveCmd_ = false;
  bool haveCallback_ = false;
  bool haveError_ = false;
  bool haveHostModule_ = false;
  bool complete_ = false;
  Last last_ = Last::Nothing;
  std::size_t lastEnd_ = 0;
  std::optional<std::string> failure_;
};

}  // namespace

Result<BridgeMessage> readBridgeMessage(std::string_view text) {
  std::size_t consumed = 0;
  MessageReader reader(text, consumed);
  // The lexer would skip a byte-order mark; a message never starts with one.
  if (text.starts_with("\xEF\xBB\xBF")) {
    reader.failAtOffending("expected value", 0);
    return fail(reader.failure());
  }
  CountingIterator first(text.data(), &consumed);
  CountingIterator last(text.data() + text.size(), &consumed);
  // The last two arguments make anything but white space after the value an error and refuse
  // comments.
  bool ok = Json::sax_parse(first, last, &reader, nlohmann::detail::input_format_t::json, true, false);
  if (!ok || reader.failed()) {
    // The reader's own text comes first; the fixed one below covers a parse that stopped without
    // leaving any.
    if (reader.failed()) return fail(reader.failure());
    return fail("expected value at line 1 column 1");
  }
  return reader.take();
}

}  // namespace zelvor::bridge

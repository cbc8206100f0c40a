/*
 * Scans JSON text again to tell why a parse stopped at a given byte, and turns byte offsets into
 * line and column. jsonStopAt steps over a byte order mark, then loops: scanToken picks a scanner
 * by the token's first byte, and ParserState advances the grammar with each token that ended
 * before the stop. Token shape and grammar are kept apart, so a broken token yields a fault while
 * a misplaced one yields only an expectation. firstOverflowingNumberEnd reuses the scanners
 * without the grammar. No state outlives a call.
 */
#include "text/json_fault.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "text/utf8.hpp"

namespace zelvor::text {
namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct Scanned {
  // When this is not None, `end` is merely where scanning gave up, and jsonStopAt does not use it.
  JsonTokenFault fault = JsonTokenFault::None;
  std::size_t end = 0;  // one past the token when it is well formed
};

// Four hex digits after "\u" at `at`, as a code unit; none when a digit is missing.
std::optional<unsigned> codeUnitAt(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (!isHex(text[i])) return std::nullopt;
    // Or-ing 0x20 folds upper case onto lower, so one subtraction serves both: 'A' (0x41) becomes
    // 0x61 and gives 10. "00e9" adds up to 14 * 16 + 9 = 233.
    unit = unit * 16 + static_cast<unsigned>(isDigit(text[i]) ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
  }
  return unit;
}

// `at` must be on the opening quote, which the loop steps over before it looks for the closing
// one.
Scanned scanString(std::string_view text, std::size_t at) {
  for (++at; at < text.size();) {
    const char c = text[at];
    // Plain char may be signed; without the cast a byte such as 0xC3 would compare as negative and
    // pass for a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') return {JsonTokenFault::None, at + 1};
    if (byte < 0x20) return {JsonTokenFault::ControlCharacter, at};
    if (byte >= 0x80) {
      Utf8Step step = nextUtf8(text, at);
      if (!step.valid) return {JsonTokenFault::IllFormedUtf8, at};
      at += step.length;
      continue;
    }
    if (c != '\\') {
      ++at;
      continue;
    }
    // A backslash as the very last byte counts as a bad escape, not as a missing quote.
    if (at + 1 >= text.size()) return {JsonTokenFault::InvalidEscape, at};
    const char escape = text[at + 1];
    if (std::string_view("\"\\/bfnrt").find(escape) != std::string_view::npos) {
      at += 2;
      continue;
    }
    if (escape != 'u') return {JsonTokenFault::InvalidEscape, at};
    auto unit = codeUnitAt(text, at + 2);
    if (!unit) return {JsonTokenFault::InvalidEscape, at};
    at += 6;
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return {JsonTokenFault::LoneTrailingSurrogate, at};
    if (*unit < 0xD800 || *unit > 0xDBFF) continue;
    if (text.substr(at, 2) != "\\u") return {JsonTokenFault::LoneLeadingSurrogate, at};
    auto low = codeUnitAt(text, at + 2);
    if (!low) return {JsonTokenFault::InvalidEscape, at};
    if (*low < 0xDC00 || *low > 0xDFFF) return {JsonTokenFault::LoneLeadingSurrogate, at};
    at += 6;
  }
  return {JsonTokenFault::MissingClosingQuote, at};
}

// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
Scanned scanNumber(std::string_view text, std::size_t at) {
  // Advances the shared `at` over a run of digits and says whether there was at least one.
  auto digits = [&] {
    std::size_t from = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at > from;
  };
  if (text[at] == '-') ++at;
  // A leading zero ends the integer part, so "012" scans as the token 0 and then the token 12;
  // refusing the second is left to the grammar.
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (!digits()) {
    return {JsonTokenFault::InvalidNumber, at};
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits()) return {JsonTokenFault::InvalidNumber, at};
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return {JsonTokenFault::InvalidNumber, at};
  }
  return {JsonTokenFault::None, at};
}

Scanned scanLiteral(std::string_view text, std::size_t at) {
  // Relies on scanToken having let through only t, f or n, so the last branch means n.
  std::string_view word = text[at] == 't' ? "true" : text[at] == 'f' ? "false" : "null";
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (at + i >= text.size() || text[at + i] != word[i]) return {JsonTokenFault::InvalidLiteral, at + i};
  }
  return {JsonTokenFault::None, at + word.size()};
}

Scanned scanToken(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '"') return scanString(text, at);
  if (c == '-' || isDigit(c)) return scanNumber(text, at);
  if (c == 't' || c == 'f' || c == 'n') return scanLiteral(text, at);
  if (std::string_view("{}[]:,").find(c) != std::string_view::npos) return {JsonTokenFault::None, at + 1};
  return {JsonTokenFault::InvalidLiteral, at};
}

// A well-formed number whose value lies beyond the largest double. Read
// without the C library, whose number reading follows the process locale.
bool overflowsDouble(std::string_view number) {
  double value = 0;
  const char* first = number.data() + (number.starts_with('-') ? 1 : 0);
  auto [end, ec] = std::from_chars(first, number.data() + number.size(), value);
  // A result that is merely too small comes back with the same error code, hence the second look
  // below.
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range is too large or too small; the decimal exponent of the
  // leading digit tells which.
  std::string_view digits(first, static_cast<std::size_t>(number.data() + number.size() - first));
  std::size_t exponentAt = digits.find_first_of("eE");
  std::string_view mantissa = digits.substr(0, exponentAt);
  // Power of ten just above the leading digit. "1e400" has one whole digit, so 1 + 400 = 401 and
  // it overflows; "0.001e-400" has two zeros after the point, so -2 - 400 = -402 and it does not.
  // Values out of range lie so far from 1 that the sign is enough.
  long long magnitude = 0;
  std::size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  std::size_t firstNonZero = whole.find_first_not_of('0');
  if (firstNonZero != std::string_view::npos) {
    magnitude = static_cast<long long>(whole.size() - firstNonZero);
  } else if (point != std::string_view::npos) {
    std::string_view fraction = mantissa.substr(point + 1);
    // The min turns npos, found when the fraction is all zeros, into the fraction's length.
    magnitude = -static_cast<long long>(std::min(fraction.find_first_not_of('0'), fraction.size()));
  }
  if (exponentAt != std::string_view::npos) {
    std::string_view exponent = digits.substr(exponentAt + 1);
    bool negative = exponent.starts_with('-');
    if (exponent.starts_with('-') || exponent.starts_with('+')) exponent.remove_prefix(1);
    long long value10 = 0;
    // The cap keeps an absurdly long exponent from overflowing the accumulator while leaving its
    // sign decisive.
    for (char c : exponent) value10 = std::min<long long>(value10 * 10 + (c - '0'), 1'000'000'000);
    magnitude += negative ? -value10 : value10;
  }
  return magnitude > 0;
}

// The parser's grammar, one well-formed token at a time.
class ParserState {
 public:
  [[nodiscard]] JsonExpectation expected() const { return expected_; }

  // Does not check that the token fits; the caller must pass only tokens the parser accepted. The
  // first byte is enough to tell the kinds apart.
  void take(char first) {
    const bool inObject = !containers_.empty() && containers_.back() == '{';
    switch (expected_) {
      case JsonExpectation::Key:
        if (first == '}' && afterOpen_) return close();
        expected_ = JsonExpectation::NameSeparator;
        break;
      case JsonExpectation::NameSeparator: expected_ = JsonExpectation::Value; break;
      case JsonExpectation::CommaOrObjectEnd:
      case JsonExpectation::CommaOrListEnd:
        if (first == ',') {
          expected_ = inObject ? JsonExpectation::Key : JsonExpectation::Value;
          afterOpen_ = false;
        } else {
          close();
        }
        break;
      case JsonExpectation::Value:
        if (first == ']' && afterOpen_) return close();
        if (first == '{' || first == '[') {
          containers_.push_back(first);
          expected_ = first == '{' ? JsonExpectation::Key : JsonExpectation::Value;
          afterOpen_ = true;
          return;
        }
        valueDone();
        break;
      case JsonExpectation::EndOfInput: break;
    }
  }

 private:
  void close() {
    // Needs an open container. The comma states arise only inside one, and afterOpen_ is set only
    // when one is pushed.
    containers_.pop_back();
    valueDone();
  }
  void valueDone() {
    afterOpen_ = false;
    if (containers_.empty()) {
      expected_ = JsonExpectation::EndOfInput;
    } else {
      expected_ = containers_.back() == '{' ? JsonExpectation::CommaOrObjectEnd : JsonExpectation::CommaOrListEnd;
    }
  }

  std::vector<char> containers_;
  JsonExpectation expected_ = JsonExpectation::Value;
  // Set by an opening bracket and cleared by a comma or a finished value, so `[]` closes at once
  // but a `]` after `[1,` does not.
  bool afterOpen_ = false;
};

}  // namespace

std::string jsonFaultPosition(std::string_view text, std::size_t index, bool offending) {
  index = std::min(index, text.size());
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return "line " + std::to_string(line) + " column " + std::to_string(index - lineStart + (offending ? 1 : 0));
}

JsonStop jsonStopAt(std::string_view text, std::size_t bytesRead) {
  JsonStop stop;
  std::size_t at = 0;
  if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xEF) {
    if (!text.starts_with("\xEF\xBB\xBF")) {
      stop.fault = JsonTokenFault::InvalidByteOrderMark;
      return stop;
    }
    at = 3;
  }
  ParserState parser;
  for (;;) {
    while (at < text.size() && isJsonSpace(text[at])) ++at;
    // Tokens that start past the stop were never read.
    if (at >= text.size() || at >= bytesRead) break;
    // Recorded before scanning, so a stop on a broken token still says what was due in its place.
    stop.expected = parser.expected();
    Scanned token = scanToken(text, at);
    if (token.fault != JsonTokenFault::None) {
      stop.fault = token.fault;
      stop.inString = text[at] == '"';
      return stop;
    }
    // The parser refuses a token it did not expect; the lexer read it whole.
    if (token.end >= bytesRead) break;
    parser.take(text[at]);
    at = token.end;
  }
  stop.expected = parser.expected();
  return stop;
}

std::optional<std::size_t> firstOverflowingNumberEnd(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (isJsonSpace(text[at])) {
      ++at;
      continue;
    }
    Scanned token = scanToken(text, at);
    // A broken token ends the search, since token boundaries after it can't be relied on.
    if (token.fault != JsonTokenFault::None) return std::nullopt;
    if ((text[at] == '-' || isDigit(text[at])) && overflowsDouble(text.substr(at, token.end - at))) return token.end;
    at = token.end;
  }
  return std::nullopt;
}

}  // namespace zelvor::text

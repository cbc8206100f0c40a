// The JSON library's syntax errors turned into the readers' own words. The
// library's error carries its byte position and an id; what exactly went
// wrong is found again from the text, never from the library's message, so
// an upgrade of the library cannot change what a reader reports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelvor::text {

// "line L column C" for a fault at byte `index` of `text` (clamped to its
// end): L counts the line breaks before it, C the bytes of its line before
// it, plus the offending byte itself when there is one.
std::string jsonFaultPosition(std::string_view text, std::size_t index, bool offending);

// What was wrong with the token the library's lexer was reading when it
// stopped, or None when every token it read was well formed and the parser
// refused one of them.
enum class JsonTokenFault {
  None,
  MissingClosingQuote,  // the input ended inside a string
  ControlCharacter,     // an unescaped byte below 0x20 inside a string
  InvalidEscape,        // a backslash followed by no escape, or \u without four hex digits
  LoneLeadingSurrogate,
  LoneTrailingSurrogate,
  IllFormedUtf8,
  InvalidNumber,
  InvalidLiteral,  // a word other than true, false and null, or a byte no token starts with
  InvalidByteOrderMark,
};

// What the parser was waiting for when it stopped.
enum class JsonExpectation {
  Value,          // at the start, after `[`, after `:`, after `,` in a list
  Key,            // after `{` or after `,` in an object
  NameSeparator,  // after a key
  CommaOrObjectEnd,
  CommaOrListEnd,
  EndOfInput,  // after the whole value
};

struct JsonStop {
  JsonTokenFault fault = JsonTokenFault::None;
  JsonExpectation expected = JsonExpectation::Value;
  bool inString = false;  // the token the lexer was reading is a string
};

// `bytesRead` is the library's error position: the bytes it had read, the
// end of input counting as one more. The text up to there is scanned the way
// the library's own lexer and parser read it.
JsonStop jsonStopAt(std::string_view text, std::size_t bytesRead);

// The end of the first number in `text` too large for a double, if any:
// the library reports such a number without a position.
std::optional<std::size_t> firstOverflowingNumberEnd(std::string_view text);

}  // namespace zelvor::text

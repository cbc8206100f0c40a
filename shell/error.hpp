// Errors are values: every fallible operation returns Result<T>, whose error
// carries the display text that reaches the page, the status event or stderr.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace zelvor {

struct Error {
  std::string text;

  // "prefix: cause" — a lower layer's text chained after the caller's.
  [[nodiscard]] Error chainedUnder(std::string_view prefix) const { return Error{std::string(prefix) + ": " + text}; }
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace zelvor

// A compiled PCRE2 pattern in UTF and UCP mode, so \w is any Unicode word
// character. Immutable after compilation; matching is thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/error.hpp"

namespace zelvor {

class UnicodeRegex {
 public:
  static Result<UnicodeRegex> compile(std::string_view pattern);

  // Searches (not anchored by us; the pattern's own ^ anchors it).
  // Subjects that are not valid UTF-8 never match.
  [[nodiscard]] bool search(std::string_view subject) const;
  [[nodiscard]] const std::string& source() const { return source_; }

 private:
  struct Compiled;
  std::shared_ptr<const Compiled> compiled_;
  std::string source_;
};

}  // namespace zelvor

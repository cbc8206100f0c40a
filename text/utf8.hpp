// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvor::text {

// One step through `bytes` from `at` (< size): a whole character, or the
// maximal invalid subpart there (at least one byte), as Unicode defines it.
struct Utf8Step {
  std::size_t length = 1;
  bool valid = false;
};
Utf8Step nextUtf8(std::string_view bytes, std::size_t at);

bool isValidUtf8(std::string_view bytes);

// The text with each maximal invalid subpart replaced by one U+FFFD.
std::string utf8Lossy(std::string_view bytes);

}  // namespace zelvor::text

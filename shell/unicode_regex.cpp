// Compiles UTF-8 patterns with PCRE2 and searches subjects with the shared, read-only result. The
// code unit width must be defined before pcre2.h is included, because it selects the 8-bit
// functions behind the unsuffixed names.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "shell/unicode_regex.hpp"

#include <pcre2.h>

namespace zelvor {

// Frees the pattern once the last UnicodeRegex copy sharing it is gone.
struct UnicodeRegex::Compiled {
  pcre2_code* code = nullptr;
  ~Compiled() { pcre2_code_free(code); }
};

Result<UnicodeRegex> UnicodeRegex::compile(std::string_view pattern) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                                   &errorCode, &errorOffset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof message);
    return fail("invalid pattern at offset " + std::to_string(errorOffset) + ": " +
                reinterpret_cast<const char*>(message));
  }
  auto compiled = std::make_shared<Compiled>();
  compiled->code = code;
  UnicodeRegex regex;
  regex.compiled_ = std::move(compiled);
  regex.source_ = std::string(pattern);
  return regex;
}

bool UnicodeRegex::search(std::string_view subject) const {
  // Match data per call keeps matching free of shared mutable state.
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr), &pcre2_match_data_free);
  if (!data) return false;
  int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data.get(),
                       nullptr);
  // Zero or more means a match. No match and errors, such as invalid UTF-8 or a match limit
  // reached, come back negative and count alike as false.
  return rc >= 0;
}

}  // namespace zelvor

// Fuzz target for the strict base64 decoder that reads the signature and the
// public key of an update.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/base64.hpp"

namespace {

using zelvor::fuzz::require;

bool isOneOfTheDecoderFaults(const std::string& text) {
  return text == "Invalid padding" || text == "Invalid input length." ||
         (text.starts_with("Invalid byte ") && text.find(", offset ") != std::string::npos && text.ends_with(".")) ||
         (text.starts_with("Invalid last symbol ") && text.find(", offset ") != std::string::npos &&
          text.ends_with("."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = zelvor::fuzz::asText(data, size);
  auto decoded = zelvor::updater::decodeBase64(input);
  if (decoded) {
    // Canonical form only: exactly one text decodes to these bytes.
    require(zelvor::updater::encodeBase64(*decoded) == input, "an accepted text is the canonical encoding");
  } else {
    require(isOneOfTheDecoderFaults(decoded.error().text), "a refusal is one of the decoder's faults");
  }
  auto roundTrip = zelvor::updater::decodeBase64(zelvor::updater::encodeBase64(input));
  require(roundTrip.has_value() && *roundTrip == input, "encoded bytes decode back to themselves");
  return 0;
}

// Fuzz target for the percent-decoder that the update check runs over each
// endpoint, and for the URL reader that takes its result (and the download
// URL of a release description).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/url.hpp"

namespace {

using zelvor::fuzz::require;

std::string escapeEveryByte(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = zelvor::fuzz::asText(data, size);
  const std::string decoded = zelvor::percentDecode(input);
  require(decoded.size() <= input.size(), "decoding never grows the text");
  if (input.find('%') == std::string_view::npos) require(decoded == input, "text without escapes is unchanged");
  require(zelvor::percentDecode(escapeEveryByte(input)) == input, "escaped bytes decode back to themselves");

  // Normalisation is stable: the normalised text reads back as itself.
  for (std::string_view text : {input, std::string_view(decoded)}) {
    auto url = zelvor::Url::parse(text);
    if (!url) {
      require(!url.error().text.empty(), "a refused URL says why");
      continue;
    }
    auto again = zelvor::Url::parse(url->text());
    require(again.has_value(), "a normalised URL parses");
    require(again->text() == url->text(), "normalising twice changes nothing");
    require(again->sameOrigin(*url), "a URL has its own origin");
  }
  return 0;
}

// Fuzz target for the signature check: the minisign public-key and signature
// readers (inside their base64 layer) and the verification itself, over the
// whole package and over a digest fed in pieces.
//
// Input: one flag byte, the key file text, a NUL, the signature file text, a
// NUL, the package. Flag bit 0 passes the key text as it stands instead of
// base64-encoding it (bit 1 the same for the signature), so the outer decoder
// is fuzzed too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/base64.hpp"
#include "updater/minisign.hpp"

namespace {

using zelvor::fuzz::require;
namespace updater = zelvor::updater;

std::string_view nextPart(std::string_view& rest) {
  const auto nul = rest.find('\0');
  const std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

bool isAFaultName(std::string_view text) {
  static constexpr std::array kNames = {"InvalidEncoding", "InvalidSignature",     "UnexpectedAlgorithm",
                                        "UnexpectedKeyId", "UnsupportedAlgorithm", "UnsupportedLegacyMode"};
  for (std::string_view name : kNames)
    if (text == name) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = zelvor::fuzz::asText(data, size);
  if (rest.empty()) return 0;
  const auto flags = static_cast<unsigned char>(rest.front());
  rest.remove_prefix(1);
  const std::string_view keyFile = nextPart(rest);
  const std::string_view signatureFile = nextPart(rest);
  const std::string_view package = rest;

  const std::string keyText = (flags & 1) != 0 ? std::string(keyFile) : updater::encodeBase64(keyFile);
  const std::string signatureText =
      (flags & 2) != 0 ? std::string(signatureFile) : updater::encodeBase64(signatureFile);

  auto verified = updater::verifySignature(package, signatureText, keyText);
  // The digest fed in pieces, as the download feeds it, decides as the whole-package check.
  if (auto signature = updater::PackageSignature::read(signatureText, keyText); signature && signature->prehashed()) {
    updater::PackageDigest digest;
    digest.update(package.substr(0, package.size() / 3));
    digest.update(package.substr(package.size() / 3));
    require(signature->verifyDigest(digest.finish()).has_value() == verified.has_value(),
            "the streamed digest agrees with the whole package");
  }
  if (!verified) {
    const auto& e = verified.error();
    switch (e.kind) {
      case updater::UpdateErrorKind::SignatureCheck:
        require(e.text.starts_with("Verify signature error: "), "signature faults carry their prefix");
        require(isAFaultName(std::string_view(e.text).substr(24)), "and one of the verifier's fault names");
        break;
      case updater::UpdateErrorKind::SignatureDecoding:
        require(e.text.starts_with("Signature decoding error: "), "decoding faults carry their prefix");
        require((flags & 3) != 0, "text this target encoded itself always decodes");
        break;
      case updater::UpdateErrorKind::SignatureText:
        require(e.text.starts_with("The signature "), "a text fault quotes the signature");
        break;
      default: require(false, "no other kind of error comes from a signature check");
    }
    return 0;
  }
  // A valid signature covers exactly this package: one more byte breaks it.
  const std::string longer = std::string(package) + '\0';
  auto tampered = updater::verifySignature(longer, signatureText, keyText);
  require(!tampered && tampered.error().text == "Verify signature error: InvalidSignature",
          "a changed package is refused");
  return 0;
}

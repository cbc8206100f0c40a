#include "updater/verified_download.hpp"

#include <optional>

#include "updater/minisign.hpp"

namespace zelvor::updater {

UpdateResult<std::string> downloadVerifiedPackage(const AvailableUpdate& update, std::string_view publicKeyText,
                                                  const OnChunk& onChunk, const OnDownloaded& onDownloaded,
                                                  const HttpClientSettings& client, std::uint64_t maxPackageBytes) {
  auto signature = PackageSignature::read(update.signature, publicKeyText);
  std::optional<PackageDigest> digest;
  OnPieceBytes feedDigest;
  if (signature && signature->prehashed()) {
    digest.emplace();
    feedDigest = [&digest](std::string_view piece) { digest->update(piece); };
  }

  auto package = downloadPackage(update, onChunk, onDownloaded, client, maxPackageBytes, feedDigest);
  if (!package) {
    return std::unexpected(package.error());
  }
  if (!signature) {
    return std::unexpected(signature.error());
  }
  auto verified = digest ? signature->verifyDigest(digest->finish()) : signature->verifyPackage(*package);
  if (!verified) {
    return std::unexpected(verified.error());
  }
  return package;
}

}  // namespace zelvor::updater

#include "updater/download_and_install.hpp"

#include "shell/process_launcher.hpp"
#include "updater/installer_handover.hpp"
#include "updater/minisign.hpp"
#include "updater/unpack.hpp"
#include "updater/verified_download.hpp"

namespace zelvor::updater {

UpdateResult<UnpackedPackage> verifyAndUnpack(std::string_view packageBytes, std::string_view signatureText,
                                              std::string_view publicKeyText) {
  if (auto verified = verifySignature(packageBytes, signatureText, publicKeyText); !verified) {
    return std::unexpected(verified.error());
  }
  return unpackVerifiedPackage(packageBytes);
}

// Does no signature check of its own, so callers must have done it before anything is written to
// disk.
UpdateResult<UnpackedPackage> unpackVerifiedPackage(std::string_view packageBytes) {
  auto temporary = process::temporaryFolder();
  if (!temporary) {
    return std::unexpected(ioError(temporary.error().text));
  }
  auto folder = createUnpackFolder(*temporary);
  if (!folder) {
    return std::unexpected(folder.error());
  }
  if (auto extracted = extractArchive(packageBytes, *folder); !extracted) {
    return std::unexpected(extracted.error());
  }
  auto installer = chooseInstaller(*folder);
  // Only a failed search is an error; finding no installer is a success with an empty choice,
  // which downloadAndInstall turns into NoInstaller.
  if (!installer) {
    return std::unexpected(installer.error());
  }
  return UnpackedPackage{std::move(*folder), std::move(*installer)};
}

UpdateResult<InstallOutcome> downloadAndInstall(const AvailableUpdate& update, const UpdaterSettings& settings,
                                                const OnChunk& onChunk, const OnDownloaded& onDownloaded) {
  auto package = downloadVerifiedPackage(update, settings.publicKey, onChunk, onDownloaded,
                                         HttpClientSettings::forUpdater(settings), settings.maxPackageBytes);
  if (!package) {
    return std::unexpected(package.error());
  }
  auto unpacked = unpackVerifiedPackage(*package);
  if (!unpacked) {
    return std::unexpected(unpacked.error());
  }
  if (!unpacked->installer) {
    return InstallOutcome::NoInstaller;
  }
  auto handed = handOver(*unpacked->installer,
                         HandoverOptions{settings.windowsInstallMode, settings.installerArgs, update.withElevatedTask});
  if (!handed) {
    return std::unexpected(handed.error());
  }
  return InstallOutcome::Abandoned;
}

}  // namespace zelvor::updater

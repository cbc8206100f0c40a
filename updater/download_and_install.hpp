// The whole installation of an offered update: download, signature check,
// unpacking into a fresh temporary folder, choice of the installer, handover.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app_definition.hpp"
#include "updater/available_update.hpp"
#include "updater/download.hpp"
#include "updater/installer_choice.hpp"
#include "updater/update_error.hpp"

namespace zelvor::updater {

struct UnpackedPackage {
  std::string folder;
  std::optional<InstallerChoice> installer;  // nothing when the top level holds no .exe or .msi
};

// Verifies the package in memory first; only a verified package is written,
// into a new ".tmp??????" folder of the temporary folder, which stays.
UpdateResult<UnpackedPackage> verifyAndUnpack(std::string_view packageBytes, std::string_view signatureText,
                                              std::string_view publicKeyText);

// The unpacking half of verifyAndUnpack, for a package whose signature has
// already been checked (downloadVerifiedPackage).
UpdateResult<UnpackedPackage> unpackVerifiedPackage(std::string_view packageBytes);

// How an installation that failed with no `UpdateError` ended. An attempt
// that started an installer has no value here: the process has ended.
enum class InstallOutcome {
  NoInstaller,  // the package's top level held no .exe or .msi: nothing was installed
  Abandoned,    // the handover gave up (its diagnostic is on stderr); nothing was installed
};

// Runs on a task-runner worker. Once an installer has been started the
// process ends here with status 0 and this never returns; otherwise it tells
// a package without installer from an abandoned attempt, and returns an
// `UpdateError` on every failure before the handover.
UpdateResult<InstallOutcome> downloadAndInstall(const AvailableUpdate& update, const UpdaterSettings& settings,
                                                const OnChunk& onChunk, const OnDownloaded& onDownloaded);

}  // namespace zelvor::updater

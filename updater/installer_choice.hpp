// Which file of an unpacked package is the installer: the first top-level
// entry, in the order the file system lists them, whose name ends in ".exe"
// or ".msi" (case-sensitive). Sub-folders are never looked into.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updater/update_error.hpp"

namespace zelvor::updater {

enum class InstallerKind { Executable, WindowsInstallerPackage };

struct InstallerChoice {
  InstallerKind kind;
  std::string path;  // the folder joined with the entry's name
};

// The kind a top-level name stands for, from the text after its last dot.
std::optional<InstallerKind> installerKindOfName(std::string_view name);

// Nothing when no entry matched. A listing failure gives `Io`.
UpdateResult<std::optional<InstallerChoice>> chooseInstaller(const std::string& folder);

}  // namespace zelvor::updater

/*
 * Scans the given folder one entry at a time and stops at the first whose name carries an
 * installer extension; the name test stands apart from the directory walk.
 */
#include "updater/installer_choice.hpp"

#include <filesystem>
#include <system_error>

#include "shell/utf8_path.hpp"

namespace zelvor::updater {

std::optional<InstallerKind> installerKindOfName(std::string_view name) {
  // The last dot decides: "setup.exe.sig" gives "sig" and no kind, while "app-1.2.msi" gives
  // "msi".
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return std::nullopt;
  }
  const auto extension = name.substr(dot + 1);
  if (extension == "exe") {
    return InstallerKind::Executable;
  }
  if (extension == "msi") {
    return InstallerKind::WindowsInstallerPackage;
  }
  return std::nullopt;
}

UpdateResult<std::optional<InstallerChoice>> chooseInstaller(const std::string& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(pathFromUtf8(folder), ec);
  // directory_iterator keeps readdir's order, which is the order asked for.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto name = utf8FromPath(it->path().filename());
    if (auto kind = installerKindOfName(name)) {
      return InstallerChoice{*kind, utf8FromPath(it->path())};
    }
  }
  // Reached without a match. A folder that cannot be opened skips the loop and ends here too.
  if (ec) {
    return std::unexpected(ioError(ec.message()));
  }
  return std::optional<InstallerChoice>{};
}

}  // namespace zelvor::updater

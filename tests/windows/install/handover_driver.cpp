// Runs the client's installer handover on one unpacked installer, as the
// updater does after verifying and unpacking a package:
//   handover-driver.exe msi|exe INSTALLER_PATH [elevated-task]
// The handover ends this process with 0 once an installer is on its way. A
// given-up attempt prints its diagnostic and exits 77; an error exits 3.
#include <cstdio>
#include <string>

#include "shell/process_launcher.hpp"
#include "updater/installer_handover.hpp"

int main() {
  using namespace zelvor;
  using namespace zelvor::updater;
  // The arguments as UTF-8, whatever the ANSI code page.
  auto args = process::currentArguments();
  if (!args || args->size() < 2 || (args->at(0) != "msi" && args->at(0) != "exe")) {
    std::fprintf(stderr, "usage: handover-driver msi|exe INSTALLER_PATH [elevated-task]\n");
    return 2;
  }
  const InstallerChoice choice{
      args->at(0) == "msi" ? InstallerKind::WindowsInstallerPackage : InstallerKind::Executable, args->at(1)};
  HandoverOptions options;
  options.withElevatedTask = args->size() > 2 && args->at(2) == "elevated-task";
  auto handed = handOver(choice, options);
  if (!handed) {
    std::fprintf(stderr, "%s\n", handed.error().text.c_str());
    return 3;
  }
  std::fprintf(stderr, "abandoned: %s\n", handed->diagnostic.c_str());
  return 77;
}

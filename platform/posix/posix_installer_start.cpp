// POSIX has no elevation a program's start could require: an installer starts
// as any other program.
#include "shell/installer_start.hpp"
#include "shell/process_launcher.hpp"

namespace zelvor::process {

Result<void> startInstaller(const std::string& program, const std::vector<std::string>& args) {
  return startDetached(program, args);
}

}  // namespace zelvor::process

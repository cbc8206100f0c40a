#include "updater/restart.hpp"

#include "shell/diagnostics.hpp"
#include "shell/process_launcher.hpp"

namespace zelvor::updater {

void restartApplication(const Result<std::string>& executable, const std::vector<std::string>& arguments) {
  if (!executable) {
    process::exitProcessNow(0);
  }
  if (auto started = process::startDetached(*executable, arguments); !started) {
    writeDiagnostic("application failed to start: " + started.error().text);
    return;
  }
  process::exitProcessNow(0);
}

void restartApplication() {
  // The client takes no options of its own, so arguments that cannot be read
  // are started without rather than keeping the old version running.
  auto arguments = process::currentArguments();
  restartApplication(process::currentExecutablePath(), arguments.value_or(std::vector<std::string>{}));
}

}  // namespace zelvor::updater

// The entry point: build the definition, run the application, and end with
// status 101 when start-up fails. The client takes no command-line options.
#include <cstdio>
#include <cstdlib>

#include "shell/gtk/gtk_platform.hpp"
#include "shell/process_launcher.hpp"
#include "shell/startup.hpp"
#include "src/app_definition.hpp"
#include "src/app_wiring.hpp"

namespace {

[[noreturn]] void fatal(const zelvor::Error& error) {
  std::fprintf(stderr, "error while running application: %s\n", error.text.c_str());
  zelvor::process::exitProcessNow(101);
}

}  // namespace

int main() {
  auto definition = zelvor::buildAppDefinition();
  if (!definition) fatal(definition.error());
  zelvor::gtk::GtkPlatform platform;
  fatal(zelvor::runApplication(*definition, platform, zelvor::makeStartupHooks()));
}

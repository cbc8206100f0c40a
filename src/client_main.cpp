/*
 * Runs the client to the end of its process: a failed definition and the error handed back by
 * runApplication both go to fatal, which writes a diagnostic and exits with 101.
 */
#include "src/client_main.hpp"

#include "shell/diagnostics.hpp"
#include "shell/platform.hpp"
#include "shell/process_launcher.hpp"
#include "shell/startup.hpp"
#include "src/app_definition.hpp"
#include "src/app_wiring.hpp"

namespace {

[[noreturn]] void fatal(const zelvor::Error& error) {
  zelvor::writeDiagnostic("error while running application: " + error.text);
  zelvor::process::exitProcessNow(101);
}

}  // namespace

namespace zelvor {

int runClient() {
  auto definition = zelvor::buildAppDefinition();
  if (!definition) fatal(definition.error());
  auto platform = zelvor::makePlatform();
  fatal(zelvor::runApplication(*definition, *platform, zelvor::makeStartupHooks()));
}

}  // namespace zelvor

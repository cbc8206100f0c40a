// The process's spine: from the entry point to the end of the UI loop.
#pragma once

#include <functional>
#include <memory>

#include "shell/app_core.hpp"
#include "shell/window_host.hpp"

namespace zelvor {

struct StartupHooks {
  // The page bridge's part of each window (scripts, page-message handler, listener).
  WindowBridgeFactory bridge;
  // Called once, after the windows exist and before the loop runs, when the updater is active.
  std::function<void(const std::shared_ptr<AppCore>&)> startUpdater;
  // Called with the core before any window exists (tests observe loop events through it).
  std::function<void(const std::shared_ptr<AppCore>&)> onCoreBuilt;
};

// Main thread. Runs the whole application. Returns only when start-up fails;
// otherwise the process ends from inside the loop with the decided exit code.
Error runApplication(std::shared_ptr<const AppDefinition> definition, Platform& platform, StartupHooks hooks);

// As runApplication, but returns the loop's exit code instead of ending the
// process, so tests can run the loop in-process.
Result<int> runApplicationLoop(std::shared_ptr<const AppDefinition> definition, Platform& platform, StartupHooks hooks);

}  // namespace zelvor

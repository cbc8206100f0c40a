// Connects the subsystems at start-up: the bridge's part of each window and
// the updater's start hook.
#pragma once

#include "shell/startup.hpp"

namespace zelvor {

StartupHooks makeStartupHooks();

}  // namespace zelvor

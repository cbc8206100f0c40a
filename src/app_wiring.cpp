#include "src/app_wiring.hpp"

namespace zelvor {

StartupHooks makeStartupHooks() {
  StartupHooks hooks;
  // The bridge and the updater's flows plug in here as they land.
  hooks.startUpdater = [](const std::shared_ptr<AppCore>&) {};
  return hooks;
}

}  // namespace zelvor

#include "src/app_wiring.hpp"

#include "bridge/window_bridge.hpp"

namespace zelvor {

StartupHooks makeStartupHooks() {
  StartupHooks hooks;
  hooks.bridge = bridge::makeWindowBridgeFactory();
  // The bridge and the updater's flows plug in here as they land.
  hooks.startUpdater = [](const std::shared_ptr<AppCore>&) {};
  return hooks;
}

}  // namespace zelvor

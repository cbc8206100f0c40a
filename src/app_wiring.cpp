#include "src/app_wiring.hpp"

#include "bridge/window_bridge.hpp"

namespace zelvor {

StartupHooks makeStartupHooks() {
  StartupHooks hooks;
  auto bridgeHost = bridge::makeBridgeHost();
  hooks.bridge = bridge::makeWindowBridgeFactory(bridgeHost);
  // The updater's flows plug in here as they land; they reach events only
  // through the bridge host's HostEvents side.
  hooks.startUpdater = [events = std::shared_ptr<bridge::HostEvents>(bridgeHost)](const std::shared_ptr<AppCore>&) {
    (void)events;
  };
  return hooks;
}

}  // namespace zelvor

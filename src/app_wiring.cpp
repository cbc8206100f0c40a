#include "src/app_wiring.hpp"

#include "bridge/window_bridge.hpp"
#include "updater/update_flow.hpp"

namespace zelvor {

StartupHooks makeStartupHooks() {
  StartupHooks hooks;
  auto bridgeHost = bridge::makeBridgeHost();
  hooks.bridge = bridge::makeWindowBridgeFactory(bridgeHost);
  // The updater reaches the pages only through the bridge host's HostEvents side.
  hooks.startUpdater = [events = std::shared_ptr<bridge::HostEvents>(bridgeHost)](
                           const std::shared_ptr<AppCore>& core) { updater::startUpdater(core, events); };
  return hooks;
}

}  // namespace zelvor

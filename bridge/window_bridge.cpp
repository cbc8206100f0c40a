#include "bridge/window_bridge.hpp"

#include "bridge/bridge_dispatcher.hpp"
#include "bridge/injected_scripts.hpp"
#include "bridge/process_names.hpp"

namespace zelvor::bridge {

std::shared_ptr<BridgeHost> makeBridgeHost() { return std::make_shared<BridgeHost>(makeAppCommandTable()); }

WindowBridgeFactory makeWindowBridgeFactory(std::shared_ptr<BridgeHost> host) {
  // The per-process names are drawn here, at start, before any window exists.
  (void)processNames();
  return [host = std::move(host)](AppCore& core, const std::vector<std::string>& allLabels, const std::string& label) {
    host->bindCore(core.weak_from_this());
    WindowBridge bridge;
    bridge.initScripts = injectedScripts(scriptSettingsFor(core.definition(), allLabels, label));
    // The dispatcher keeps nothing between messages; one per window is enough.
    auto dispatcher = std::make_shared<BridgeDispatcher>(core.weak_from_this(), host);
    bridge.onPageMessage = [dispatcher](Window& window, const std::string& text) {
      dispatcher->onPageMessage(window, text);
    };
    bridge.attach = [host](Window& window) { host->attachWindow(window); };
    return bridge;
  };
}

}  // namespace zelvor::bridge

#include "bridge/window_bridge.hpp"

#include "bridge/bridge_dispatcher.hpp"
#include "bridge/injected_scripts.hpp"
#include "bridge/process_names.hpp"

namespace zelvor::bridge {

WindowBridgeFactory makeWindowBridgeFactory() {
  // The per-process names are drawn here, at start, before any window exists.
  (void)processNames();
  return [](AppCore& core, const std::vector<std::string>& allLabels, const std::string& label) {
    WindowBridge bridge;
    bridge.initScripts = injectedScripts(scriptSettingsFor(core.definition(), allLabels, label));
    // The dispatcher keeps nothing between messages; one per window is enough.
    auto dispatcher = std::make_shared<BridgeDispatcher>(core.weak_from_this());
    bridge.onPageMessage = [dispatcher](Window& window, const std::string& text) {
      dispatcher->onPageMessage(window, text);
    };
    return bridge;
  };
}

}  // namespace zelvor::bridge

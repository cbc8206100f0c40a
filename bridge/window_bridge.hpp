// The bridge's part of each window, handed to start-up (`hooks.bridge`):
// the injected scripts, the page-message handler and the attach hook that
// gives the window its page-listener table.
#pragma once

#include <memory>

#include "bridge/bridge_host.hpp"
#include "shell/window_host.hpp"

namespace zelvor::bridge {

// The bridge host of this application: its own command table (`greet`).
std::shared_ptr<BridgeHost> makeBridgeHost();

// Every window the factory equips shares `host`.
WindowBridgeFactory makeWindowBridgeFactory(std::shared_ptr<BridgeHost> host = makeBridgeHost());

}  // namespace zelvor::bridge

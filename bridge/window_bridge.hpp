// The bridge's part of each window, handed to start-up (`hooks.bridge`):
// the injected scripts and the page-message handler.
#pragma once

#include "shell/window_host.hpp"

namespace zelvor::bridge {

WindowBridgeFactory makeWindowBridgeFactory();

}  // namespace zelvor::bridge

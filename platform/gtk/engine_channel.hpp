// WebKitGTK's part of the page channel: the script message handler the layer
// script posts through. Everything else of the channel is portable
// (shell/page_channel.hpp).
#pragma once

#include <string>

#include "shell/page_channel.hpp"

namespace zelvor::gtk {

// Name of the engine's script message handler (window.webkit.messageHandlers.<name>).
inline constexpr char kPageChannelName[] = "zelvorIpc";

// The page's path to that handler.
inline std::string pageChannelHandler() { return std::string("window.webkit.messageHandlers.") + kPageChannelName; }

// The content manager's signal for the handler's messages.
inline std::string pageChannelSignal() { return std::string("script-message-received::") + kPageChannelName; }

// Bound once at document start, so page code that replaces the handler
// object afterwards cannot redirect the channel. WebKit injects the layer
// script into the top frame only; sub-frames see the handler but not the secret.
inline std::string engineLayerScript() {
  const std::string handler = pageChannelHandler();
  return webviewLayerScript(handler + ".postMessage.bind(" + handler + ")", pageChannelSecret());
}

}  // namespace zelvor::gtk

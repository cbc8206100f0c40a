// WebView2's part of the page channel: the post function the layer script
// sends through. Everything else of the channel is portable
// (shell/page_channel.hpp).
#pragma once

#include <string>

#include "shell/page_channel.hpp"

namespace zelvor::windows {

// Bound once at document start, so page code that replaces
// window.chrome.webview or its postMessage afterwards cannot redirect the
// channel. WebView2 runs document-created scripts in sub-frames as well; the
// layer script returns there before it reads this expression, and a
// sub-frame's own posts lack the secret.
inline std::string engineLayerScript() {
  return webviewLayerScript("window.chrome.webview.postMessage.bind(window.chrome.webview)", pageChannelSecret());
}

}  // namespace zelvor::windows

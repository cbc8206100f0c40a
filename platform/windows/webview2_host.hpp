// The WebView2 web view of a Win32 window: the engine's controller as a
// child of the window, its settings, scripts, handlers and scheme filter, and
// the WebViewHost the window drives. UI thread only.
#pragma once

#include "platform/windows/web_view_host.hpp"

namespace zelvor::windows {

// A WebViewFactory: the environment of the window's profile folder, then the
// controller as a child of `parent`, both awaited while the thread pumps
// messages; the first navigation is started before it returns.
Result<std::unique_ptr<WebViewHost>> createWebView2Host(HWND parent, const WindowSpec& windowSpec,
                                                        WebViewCallbacks callbacks);

// True when `sender` (the posting document's address) has the scheme, host
// and port of `documentUrl` (the top-level address the engine last reported
// at a navigation start). Anything that does not parse never matches.
[[nodiscard]] bool senderMatchesDocument(const std::string& sender, const std::string& documentUrl);

}  // namespace zelvor::windows

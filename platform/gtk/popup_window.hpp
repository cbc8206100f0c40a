// The engine's own pop-ups: a page's window.open(...) or a new-window link
// that the bridge does not hand to Shell "open" opens a plain native window
// with a web view on the opener's profile (same cookies and storage),
// outside the window registry and without the bridge.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace zelvor::gtk {

// UI thread. Answers `view`'s new-window requests with pop-ups from now on.
void handleNewWindowRequests(WebKitWebView* view);

}  // namespace zelvor::gtk

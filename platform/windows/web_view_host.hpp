// The Windows window's seam to its web engine: the native window (the Win32
// part) owns one WebViewHost and drives it; the WebView2 glue implements it,
// and tests put a stand-in in its place. Everything here runs on the UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/error.hpp"
#include "shell/platform.hpp"

namespace zelvor::windows {

// What the engine reports to the native window, always on the UI thread.
struct WebViewCallbacks {
  // Every top-level navigation the engine starts, with its target address;
  // the navigation is never cancelled.
  std::function<void(const std::string& url)> navigationStarting;
  // One string the page posted through the engine's message channel, with the
  // address of the document that posted it (the event's Source, in the host
  // scheme's own form, like `url` above). Raw: the window decodes the page
  // channel's framing and consumes the mouse texts.
  //
  // Only strings arrive: a message the page posted as another JSON value is
  // dropped by the engine glue. So is a text whose sender does not have the
  // scheme, host and port of the address last given to navigationStarting:
  // a document that is being replaced (a remote page that started a
  // navigation to the portal, say) can post until the new one commits, and
  // the bridge judges the page by that address alone. With this check in the
  // glue, a text the bridge accepts as local always comes from a local
  // sender, so neither the window nor the bridge has more to check; `source`
  // is there for diagnostics and for a bridge that wants to judge it itself.
  std::function<void(const std::string& source, const std::string& text)> webMessage;
  // The page closed its own window from script: destroy it at once.
  std::function<void()> pageClosed;
  // The top-level document finished loading without a failure.
  std::function<void()> pageLoaded;
};

class WebViewHost {
 public:
  virtual ~WebViewHost() = default;

  // The web view fills `clientArea` of its parent (physical pixels).
  virtual void setBounds(const RECT& clientArea) = 0;
  // Moves the keyboard focus into the page.
  virtual void moveFocus() = 0;
  // The parent window moved: the engine repositions its own pop-ups.
  virtual void notifyParentMoved() = 0;
  // The page's preferred colour scheme; none: the engine's automatic choice.
  virtual void setPreferredTheme(std::optional<Theme> theme) = 0;
  // Runs `script` in the current top-level document; the result is discarded.
  virtual void evaluateScript(const std::string& script) = 0;
};

// Creates the web view as a child of `parent` (already shown and centred),
// with the window's settings, scripts and schemes, and starts the first
// navigation. Returns once the engine is ready or has failed; the UI thread
// keeps pumping messages meanwhile. A failure fails the window.
//
// While it waits, every message of the thread is dispatched: the window's
// own (paint, input, focus; WM_CLOSE too, and a window destroyed meanwhile
// fails the creation) and the engine's. UI requests (UiThread) are not run
// meanwhile: the loop's wake-up handler asks `webViewCreationInProgress()`
// and, while it is true, only notes the wake-up, which is posted again once
// the factory has returned (WebViewCreation): the loop drains the queue on
// its next turn, when the window and its caller's record are complete. So no request
// can reach the window half-made, nor re-enter window creation; requests
// posted meanwhile run afterwards, in their order. The engine raises its
// events from the message loop once the first navigation runs, so the
// callbacks start after the factory has returned.
using WebViewFactory = std::function<Result<std::unique_ptr<WebViewHost>>(HWND parent, const WindowSpec& windowSpec,
                                                                          WebViewCallbacks callbacks)>;

// UI thread. True while a web view is being created (a WebViewCreation lives).
[[nodiscard]] bool webViewCreationInProgress();

// UI thread. Marks a web view's creation for as long as it lives; the window
// holds one around its factory call, the WebView2 glue around its own work
// (so a direct call is covered too). Scopes nest.
class WebViewCreation {
 public:
  WebViewCreation();
  // The last scope to end posts the wake-up that was held meanwhile, if any,
  // so the loop drains the queue on its next turn: after the window and the
  // caller that asked for it have their records complete.
  ~WebViewCreation();
  WebViewCreation(const WebViewCreation&) = delete;
  WebViewCreation& operator=(const WebViewCreation&) = delete;
};

// UI thread, while webViewCreationInProgress(): the loop's wake-up handler
// notes that `message` reached `window` and returns; it is posted to
// `window` again once the last creation has ended.
void holdWakeUpUntilCreated(HWND window, UINT message);

}  // namespace zelvor::windows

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
  // One string the page posted through the engine's message channel. Raw:
  // the window takes it in (shell/page_intake.hpp).
  //
  // Only strings arrive: a message the page posted as another JSON value is
  // dropped by the engine glue. So is a text whose sender does not have the
  // scheme, host and port of the address last given to navigationStarting:
  // a document that is being replaced (a remote page that started a
  // navigation to the portal, say) can post until the new one commits, and
  // the bridge judges the page by that address alone. With this check, a
  // text the bridge accepts as local always comes from a local sender.
  std::function<void(const std::string& text)> webMessage;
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
// keeps pumping messages meanwhile and holds UI requests until the window is
// complete (creation_pump.hpp). A failure fails the window. The engine
// raises its events from the message loop once the first navigation runs,
// so the callbacks start after the factory has returned.
using WebViewFactory = std::function<Result<std::unique_ptr<WebViewHost>>(HWND parent, const WindowSpec& windowSpec,
                                                                          WebViewCallbacks callbacks)>;

}  // namespace zelvor::windows

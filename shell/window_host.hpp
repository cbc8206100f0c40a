// Turning a window definition into a live window: completing its settings
// (address, scripts, schemes, profile folder), then asking the backend for
// the native window and its web view.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_core.hpp"
#include "shell/window.hpp"
#include "shell/window_rules.hpp"

namespace zelvor {

// What the page bridge contributes to one window.
struct WindowBridge {
  std::vector<std::string> initScripts;  // in registration order
  Window::PageMessageHandler onPageMessage;
  // Registers the bridge's window-event listener.
  std::function<void(Window&)> attach;
};

using WindowBridgeFactory =
    std::function<WindowBridge(AppCore& core, const std::vector<std::string>& allLabels, const std::string& label)>;

// A window known before it exists: start-up completes the list of every
// window before it creates the first, so each page can be told all labels.
struct PendingWindow {
  WindowDefinition definition;
  std::optional<RgbaImage> icon;  // none: the definition's default icon
  std::optional<std::string> profileFolder;
};

// The window's address against the app's base address ("index.html" is the base itself).
Result<std::string> resolveWindowUrl(const AppDefinition& definition, const WindowUrl& url);

// scheme://host[:port] for http(s) addresses, https://<scheme>.localhost otherwise.
std::string windowOriginOf(const Url& resolved);

// UI thread. Completes the settings, creates the native window and web view,
// and registers the window under its label.
Result<std::shared_ptr<Window>> createWindow(AppCore& core, const PendingWindow& pending,
                                             const std::vector<std::string>& allLabels,
                                             const WindowBridgeFactory& bridge);

}  // namespace zelvor

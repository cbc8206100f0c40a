// A stand-in for the web engine on Windows, where no WebView2 runtime exists:
// a child window that paints a page area and records every call the native
// window makes, with the callbacks it was given so tests can play the page.
// UI thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/web_view_host.hpp"

namespace zelvor::windows::testing {

struct StandInRecord {
  HWND parent = nullptr;
  HWND page = nullptr;  // the child window standing in for the engine's
  std::string url;      // the address of the first navigation
  WebViewCallbacks callbacks;
  RECT bounds{};
  int boundsCalls = 0;
  int focusMoves = 0;
  int parentMoves = 0;
  std::vector<std::optional<Theme>> themes;
  std::vector<std::string> scripts;
  bool released = false;
};

// Each web view made records itself in `records`, in creation order.
WebViewFactory standInWebViews(std::shared_ptr<std::vector<std::shared_ptr<StandInRecord>>> records);

}  // namespace zelvor::windows::testing

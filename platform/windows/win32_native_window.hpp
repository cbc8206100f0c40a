// The main window on Win32: a top-level window of the class "Window Class"
// whose whole client area is one web view (a WebViewHost made by the
// window's WebViewFactory right after the window is shown and centred).
// Created, used and destroyed on the UI thread only.
#pragma once

#include <oleidl.h>
#include <windows.h>

#include <memory>
#include <optional>

#include "platform/windows/file_drop_target.hpp"
#include "platform/windows/web_view_host.hpp"
#include "shell/page_intake.hpp"
#include "shell/platform.hpp"

namespace zelvor::windows {

// The class every main window is made of.
inline constexpr wchar_t kWindowClassName[] = L"Window Class";

// The styles and extended styles a definition gives.
DWORD windowStyle(const WindowDefinition& definition);
DWORD windowExStyle(const WindowDefinition& definition);

class Win32NativeWindow final : public NativeWindow, private PageChannelWindow {
 public:
  // Builds the native window, shows and centres it, then asks `webViews` for
  // its web view. On any failure nothing is left behind. `sink` outlives the window.
  static Result<std::unique_ptr<Win32NativeWindow>> create(const WindowSpec& windowSpec, WindowSink& sink,
                                                           const WebViewFactory& webViews);

  // Destroys the window if it is still there, without raising any event.
  ~Win32NativeWindow() override;
  Win32NativeWindow(const Win32NativeWindow&) = delete;
  Win32NativeWindow& operator=(const Win32NativeWindow&) = delete;

  void evaluateScript(const std::string& script) override;
  void destroy() override;
  [[nodiscard]] NativeHandle nativeHandle() const override;

  [[nodiscard]] double scaleFactor() const override;
  [[nodiscard]] PhysicalPosition innerPosition() const override;
  [[nodiscard]] PhysicalPosition outerPosition() const override;
  [[nodiscard]] PhysicalSize innerSize() const override;
  [[nodiscard]] PhysicalSize outerSize() const override;
  [[nodiscard]] bool isFullscreen() const override;
  [[nodiscard]] bool isMinimized() const override;
  [[nodiscard]] bool isMaximized() const override;
  [[nodiscard]] bool isDecorated() const override;
  [[nodiscard]] bool isResizable() const override;
  [[nodiscard]] bool isVisible() const override;
  [[nodiscard]] std::string title() const override;
  [[nodiscard]] Theme theme() const override;
  [[nodiscard]] std::optional<MonitorInfo> currentMonitor() const override;
  [[nodiscard]] std::optional<MonitorInfo> primaryMonitor() const override;
  [[nodiscard]] std::vector<MonitorInfo> availableMonitors() const override;

  [[nodiscard]] HWND handle() const { return window_; }
  // The drop target registered for the window (none with file drop off), so
  // tests can deliver a drop the way OLE does.
  [[nodiscard]] IDropTarget* dropTarget() const { return dropTarget_; }

 private:
  Win32NativeWindow(const WindowSpec& windowSpec, WindowSink& sink);

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK webViewWatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  WebViewCallbacks webViewCallbacks();
  void closeFromPage() override;
  void onPageMouse(Mouse mouse) override;
  void onColourSettingChange();
  void raise(WindowEvent event);
  void teardown();

  WindowSink& sink_;
  const WindowDefinition definition_;
  HWND window_ = nullptr;
  HICON smallIcon_ = nullptr;
  std::unique_ptr<WebViewHost> webView_;
  std::unique_ptr<WebViewHost> retiredWebView_;  // released once the engine's callback has returned
  int inWebViewCallback_ = 0;
  FileDropTarget* dropTarget_ = nullptr;  // our reference
  bool live_ = false;                     // events reach the sink only once the window is complete
  PhysicalPosition lastPosition_;
  PhysicalSize lastSize_;
  std::optional<bool> lastFocused_;
  Theme theme_ = Theme::Light;
};

}  // namespace zelvor::windows

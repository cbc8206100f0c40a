#include "platform/windows/win32_native_window.hpp"

#include <commctrl.h>

#include <cmath>
#include <utility>

#include "platform/windows/creation_pump.hpp"
#include "platform/windows/monitors.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/window_icon.hpp"
#include "platform/windows/windows_theme.hpp"
#include "shell/window_rules.hpp"

namespace zelvor::windows {
namespace {

constexpr UINT_PTR kWebViewWatchId = 1;
// Resize zones of a frameless window, in logical pixels.
constexpr int kResizeBorder = 5;

bool registerWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // No icon, cursor or brush of the class: the window sets its own small
    // icon, and the web view paints the whole client area.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClassName;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }

const wchar_t* cursorFor(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::NorthWest:
    case ResizeEdge::SouthEast: return IDC_SIZENWSE;
    case ResizeEdge::NorthEast:
    case ResizeEdge::SouthWest: return IDC_SIZENESW;
    case ResizeEdge::North:
    case ResizeEdge::South: return IDC_SIZENS;
    case ResizeEdge::West:
    case ResizeEdge::East: return IDC_SIZEWE;
  }
  return IDC_ARROW;
}

WPARAM hitTestFor(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::NorthWest: return HTTOPLEFT;
    case ResizeEdge::North: return HTTOP;
    case ResizeEdge::NorthEast: return HTTOPRIGHT;
    case ResizeEdge::West: return HTLEFT;
    case ResizeEdge::East: return HTRIGHT;
    case ResizeEdge::SouthWest: return HTBOTTOMLEFT;
    case ResizeEdge::South: return HTBOTTOM;
    case ResizeEdge::SouthEast: return HTBOTTOMRIGHT;
  }
  return HTCLIENT;
}

}  // namespace

DWORD windowStyle(const WindowDefinition& definition) {
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_MINIMIZEBOX;
  if (definition.resizable) style |= WS_SIZEBOX | WS_MAXIMIZEBOX;
  // Without decorations no frame is drawn: a pop-up keeps only what resizing needs.
  if (!definition.decorations) style = (style & ~WS_CAPTION & ~WS_SIZEBOX) | WS_POPUP;
  return style;
}

DWORD windowExStyle(const WindowDefinition& definition) {
  // App window: its own taskbar button, as it has no owner.
  DWORD exStyle = WS_EX_WINDOWEDGE | WS_EX_ACCEPTFILES | WS_EX_APPWINDOW;
  if (definition.alwaysOnTop) exStyle |= WS_EX_TOPMOST;
  return exStyle;
}

Win32NativeWindow::Win32NativeWindow(const WindowSpec& windowSpec, WindowSink& sink)
    : sink_(sink), definition_(windowSpec.definition) {}

Result<std::unique_ptr<Win32NativeWindow>> Win32NativeWindow::create(const WindowSpec& windowSpec, WindowSink& sink,
                                                                     const WebViewFactory& webViews) {
  const WindowDefinition& def = windowSpec.definition;
  // Checked before anything native exists: invalid bytes fail the window.
  auto icon = createIconFromRgba(windowSpec.icon);
  if (!icon) return std::unexpected(icon.error());
  std::unique_ptr<Win32NativeWindow> self(new Win32NativeWindow(windowSpec, sink));
  self->smallIcon_ = *icon;
  if (!registerWindowClass(&Win32NativeWindow::windowProc))
    return fail("failed to register the window class: " + systemMessage(GetLastError()));

  const DWORD style = windowStyle(def);
  const DWORD exStyle = windowExStyle(def);
  HWND window =
      CreateWindowExW(exStyle, kWindowClassName, wideFromUtf8(def.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), self.get());
  if (window == nullptr) return fail("failed to create the window: " + systemMessage(GetLastError()));

  // The client area in logical pixels, at the scale of the window's monitor.
  const UINT dpi = dpiOfWindow(window);
  const double scale = scaleOfDpi(dpi);
  const RECT client{0, 0, static_cast<LONG>(std::lround(def.width * scale)),
                    static_cast<LONG>(std::lround(def.height * scale))};
  const RECT outer = outerRectForClient(client, style, exStyle, dpi);
  SetWindowPos(window, nullptr, 0, 0, width(outer), height(outer), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The small icon only: the large one stays unset.
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->smallIcon_));

  self->theme_ = def.theme.value_or(currentSystemTheme());
  applyFrameTheme(window, self->theme_);

  // Kept out of screenshots and screen sharing only when the definition asks.
  if (def.contentProtected) SetWindowDisplayAffinity(window, WDA_MONITOR);

  if (def.visible) {
    ShowWindow(window, def.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (def.maximized) ShowWindow(window, SW_MAXIMIZE);
    if (def.focus) SetFocus(window);
  }

  if (def.center) {
    RECT shown{};
    GetClientRect(window, &shown);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) != FALSE) {
      const RECT& area = monitor.rcMonitor;  // the full monitor, not the work area
      const PhysicalPosition origin = centredClientOrigin(
          PhysicalRect{area.left, area.top, width(area), height(area)},
          PhysicalSize{static_cast<std::uint32_t>(width(shown)), static_cast<std::uint32_t>(height(shown))});
      SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRgn(window, nullptr, FALSE);
  } else if (auto position = def.position()) {
    SetWindowPos(window, nullptr, static_cast<int>(std::lround(position->x * scale)),
                 static_cast<int>(std::lround(position->y * scale)), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  auto webView = [&]() -> Result<std::unique_ptr<WebViewHost>> {
    // UI requests wait until the window is complete.
    const CreationPump creating;
    if (!webViews) return fail("no web engine");
    return webViews(window, windowSpec, self->webViewCallbacks());
  }();
  if (!webView) return std::unexpected(webView.error());  // the destructor takes the window down
  if (self->window_ == nullptr) return fail("the window was closed while its web view was created");
  self->webView_ = std::move(*webView);
  self->webView_->setPreferredTheme(def.theme);
  // The window took the focus when it was shown, before its web view existed.
  if (GetFocus() == window) self->webView_->moveFocus();
  SetWindowSubclass(window, &Win32NativeWindow::webViewWatch, kWebViewWatchId, reinterpret_cast<DWORD_PTR>(self.get()));

  if (windowSpec.webView.fileDropEnabled) {
    Win32NativeWindow* owner = self.get();
    self->dropTarget_ = new FileDropTarget(window, [owner](WindowEvent& event) { owner->raise(std::move(event)); });
    const HRESULT registered = RegisterDragDrop(window, self->dropTarget_);
    if (FAILED(registered))
      return fail("failed to register the window's drop target: " + systemMessage(static_cast<DWORD>(registered)));
  }

  self->lastPosition_ = self->outerPosition();
  self->lastSize_ = self->innerSize();
  self->live_ = true;
  return self;
}

Win32NativeWindow::~Win32NativeWindow() {
  live_ = false;  // no events from here on
  if (window_ != nullptr) DestroyWindow(window_);
  teardown();
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

// Cuts every tie to the system and the engine, so that nothing calls back.
void Win32NativeWindow::teardown() {
  if (dropTarget_ != nullptr) {
    if (window_ != nullptr) RevokeDragDrop(window_);
    dropTarget_->detach();
    std::exchange(dropTarget_, nullptr)->Release();
  }
  if (window_ != nullptr) RemoveWindowSubclass(window_, &Win32NativeWindow::webViewWatch, kWebViewWatchId);
  if (inWebViewCallback_ > 0) {
    // The page closed its window: the engine is still inside that callback.
    retiredWebView_ = std::move(webView_);
  } else {
    webView_.reset();
  }
}

void Win32NativeWindow::raise(WindowEvent event) {
  if (live_) sink_.onWindowEvent(event);
}

LRESULT CALLBACK Win32NativeWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // The window's record arrives with its first message.
    auto* created = reinterpret_cast<Win32NativeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    created->window_ = window;
  }
  auto* self = reinterpret_cast<Win32NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->onMessage(message, wParam, lParam);
}

LRESULT Win32NativeWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = window_;
  switch (message) {
    case WM_CLOSE:
      // Close button, Alt+F4, the system menu: the core decides, and destroys
      // the window unless a listener vetoes.
      raise(window_event::CloseRequested{std::make_shared<Veto>()});
      return 0;
    case WM_DESTROY:
      teardown();
      raise(window_event::Destroyed{});
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      live_ = false;
      break;
    case WM_SIZE: {
      const PhysicalSize size{LOWORD(lParam), HIWORD(lParam)};
      if (size != lastSize_) {
        lastSize_ = size;
        raise(window_event::Resized{size});
      }
      break;
    }
    case WM_MOVE: {
      const PhysicalPosition position = outerPosition();
      if (position != lastPosition_) {
        lastPosition_ = position;
        raise(window_event::Moved{position});
      }
      break;
    }
    case WM_ACTIVATE: {
      // The top-level window's activation: the keyboard focus moving into
      // the web view's own child windows is no blur of the window.
      const bool focused = LOWORD(wParam) != WA_INACTIVE;
      if (lastFocused_ != focused) {
        lastFocused_ = focused;
        raise(window_event::Focused{focused});
      }
      break;
    }
    case WM_DPICHANGED: {
      // The system's suggested rectangle keeps the logical size on the new monitor.
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, width(*suggested), height(*suggested),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      raise(window_event::ScaleFactorChanged{scaleOfDpi(HIWORD(wParam)), innerSize()});
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (isColourSettingChange(lParam)) onColourSettingChange();
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Win32NativeWindow::onColourSettingChange() {
  if (definition_.theme) return;  // a fixed theme does not follow the system
  const Theme now = currentSystemTheme();
  if (now == theme_) return;
  theme_ = now;
  applyFrameTheme(window_, now);
  // Without a theme of its own the page follows the system: the engine's automatic choice.
  if (webView_) webView_->setPreferredTheme(std::nullopt);
  raise(window_event::ThemeChanged{now});
}

// Keeps the web view placed, focused and told of moves; releases it when the
// window goes. Runs before the window procedure for each message.
LRESULT CALLBACK Win32NativeWindow::webViewWatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32NativeWindow*>(data);
  if (self->webView_) {
    switch (message) {
      case WM_SIZE: {
        RECT client{};
        GetClientRect(window, &client);
        self->webView_->setBounds(client);
        break;
      }
      case WM_SETFOCUS:
      case WM_ENTERSIZEMOVE: self->webView_->moveFocus(); break;
      case WM_MOVE: self->webView_->notifyParentMoved(); break;
      default: break;
    }
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

WebViewCallbacks Win32NativeWindow::webViewCallbacks() {
  // Each callback counts itself in, so a window destroyed from inside one
  // keeps its web view until the engine's call has returned.
  auto guarded = [this](auto body) {
    ++inWebViewCallback_;
    body();
    if (--inWebViewCallback_ == 0) retiredWebView_.reset();
  };
  WebViewCallbacks callbacks;
  callbacks.navigationStarting = [this, guarded](const std::string& url) {
    guarded([&] { sink_.onNavigationStarting(url); });
  };
  callbacks.webMessage = [this, guarded](const std::string& text) {
    guarded([&] { takePageText(text, *this, sink_); });
  };
  callbacks.pageClosed = [this, guarded] { guarded([&] { destroy(); }); };
  callbacks.pageLoaded = [this, guarded] { guarded([&] { sink_.onPageLoaded(); }); };
  return callbacks;
}

void Win32NativeWindow::closeFromPage() { destroy(); }

// Edge resizing for frameless windows; a decorated window leaves it to its frame.
void Win32NativeWindow::onPageMouse(Mouse mouse) {
  if (window_ == nullptr || definition_.decorations || !isResizable() || isMaximized()) return;
  POINT screen{};
  GetCursorPos(&screen);
  POINT point = screen;
  ScreenToClient(window_, &point);
  RECT client{};
  GetClientRect(window_, &client);
  const int border = static_cast<int>(std::lround(kResizeBorder * scaleFactor()));
  const auto edge = resizeEdgeAt(point.x, point.y, width(client), height(client), border);
  if (!edge) return;
  SetCursor(LoadCursorW(nullptr, cursorFor(*edge)));
  if (mouse == Mouse::LeftPressed) {
    // The system's own sizing loop, as if the press were on the frame.
    ReleaseCapture();
    SendMessageW(window_, WM_NCLBUTTONDOWN, hitTestFor(*edge), MAKELPARAM(screen.x, screen.y));
  }
}

void Win32NativeWindow::evaluateScript(const std::string& script) {
  if (webView_) webView_->evaluateScript(script);  // the window is going: dropped silently
}

void Win32NativeWindow::destroy() {
  // WM_DESTROY tears the window down and raises Destroyed.
  if (window_ != nullptr) DestroyWindow(window_);
}

NativeHandle Win32NativeWindow::nativeHandle() const { return window_; }

double Win32NativeWindow::scaleFactor() const { return window_ != nullptr ? scaleOfDpi(dpiOfWindow(window_)) : 1.0; }

PhysicalPosition Win32NativeWindow::innerPosition() const {
  POINT origin{0, 0};
  if (window_ != nullptr) ClientToScreen(window_, &origin);
  return PhysicalPosition{origin.x, origin.y};
}

PhysicalPosition Win32NativeWindow::outerPosition() const {
  RECT frame{};
  if (window_ != nullptr) GetWindowRect(window_, &frame);
  return PhysicalPosition{frame.left, frame.top};
}

PhysicalSize Win32NativeWindow::innerSize() const {
  RECT client{};
  if (window_ != nullptr) GetClientRect(window_, &client);
  return PhysicalSize{static_cast<std::uint32_t>(width(client)), static_cast<std::uint32_t>(height(client))};
}

PhysicalSize Win32NativeWindow::outerSize() const {
  RECT frame{};
  if (window_ != nullptr) GetWindowRect(window_, &frame);
  return PhysicalSize{static_cast<std::uint32_t>(width(frame)), static_cast<std::uint32_t>(height(frame))};
}

// This window never enters full-screen mode (no definition asks for it and
// the page may not).
bool Win32NativeWindow::isFullscreen() const { return false; }
bool Win32NativeWindow::isMinimized() const { return window_ != nullptr && IsIconic(window_) != FALSE; }
bool Win32NativeWindow::isMaximized() const { return window_ != nullptr && IsZoomed(window_) != FALSE; }

bool Win32NativeWindow::isDecorated() const {
  return window_ != nullptr && (GetWindowLongPtrW(window_, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

bool Win32NativeWindow::isResizable() const {
  return window_ != nullptr && (GetWindowLongPtrW(window_, GWL_STYLE) & WS_SIZEBOX) != 0;
}

bool Win32NativeWindow::isVisible() const { return window_ != nullptr && IsWindowVisible(window_) != FALSE; }

std::string Win32NativeWindow::title() const {
  if (window_ == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
  return utf8FromWide(text).value_or(std::string());
}

Theme Win32NativeWindow::theme() const { return theme_; }

std::optional<MonitorInfo> Win32NativeWindow::currentMonitor() const {
  if (window_ == nullptr) return std::nullopt;
  return monitorInfo(MonitorFromWindow(window_, MONITOR_DEFAULTTONULL));
}

std::optional<MonitorInfo> Win32NativeWindow::primaryMonitor() const { return primaryMonitorInfo(); }

std::vector<MonitorInfo> Win32NativeWindow::availableMonitors() const { return allMonitorInfos(); }

}  // namespace zelvor::windows

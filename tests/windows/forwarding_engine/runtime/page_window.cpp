#include "page_window.hpp"

#include <wincodec.h>
#include <wincrypt.h>
#include <windowsx.h>

#include <cstdlib>
#include <utility>

#include "engine_strings.hpp"
#include "engine_window_class.hpp"

namespace zelvor::engine {
namespace {

constexpr wchar_t kWindowClass[] = L"ZelvorForwardedPage";

std::vector<BYTE> fromBase64(const std::string& text) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                            nullptr))
    return {};
  std::vector<BYTE> out(size);
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, out.data(), &size,
                            nullptr, nullptr))
    return {};
  out.resize(size);
  return out;
}

// CDP's modifier bits: Alt 1, Ctrl 2, Meta 4, Shift 8.
int modifiers() {
  int bits = 0;
  if (GetKeyState(VK_MENU) < 0) bits |= 1;
  if (GetKeyState(VK_CONTROL) < 0) bits |= 2;
  if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) bits |= 4;
  if (GetKeyState(VK_SHIFT) < 0) bits |= 8;
  return bits;
}

// The DOM key name of a key that types no character; empty for the others,
// whose name comes with their character.
const char* keyName(WPARAM key) {
  switch (key) {
    case VK_RETURN: return "Enter";
    case VK_BACK: return "Backspace";
    case VK_TAB: return "Tab";
    case VK_ESCAPE: return "Escape";
    case VK_DELETE: return "Delete";
    case VK_INSERT: return "Insert";
    case VK_HOME: return "Home";
    case VK_END: return "End";
    case VK_PRIOR: return "PageUp";
    case VK_NEXT: return "PageDown";
    case VK_LEFT: return "ArrowLeft";
    case VK_RIGHT: return "ArrowRight";
    case VK_UP: return "ArrowUp";
    case VK_DOWN: return "ArrowDown";
    case VK_SHIFT: return "Shift";
    case VK_CONTROL: return "Control";
    case VK_MENU: return "Alt";
    case VK_F5: return "F5";
    default: return "";
  }
}

LPCWSTR cursorFor(const std::string& css) {
  if (css == "pointer") return IDC_HAND;
  if (css == "text") return IDC_IBEAM;
  if (css == "wait") return IDC_WAIT;
  if (css == "progress") return IDC_APPSTARTING;
  if (css == "crosshair") return IDC_CROSS;
  if (css == "move") return IDC_SIZEALL;
  if (css == "not-allowed") return IDC_NO;
  if (css == "ew-resize" || css == "col-resize") return IDC_SIZEWE;
  if (css == "ns-resize" || css == "row-resize") return IDC_SIZENS;
  return IDC_ARROW;
}

}  // namespace

double scaleOfWindow(HWND window) {
  // Looked up at run time: older systems lack it, and they are all 96 DPI.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const UINT dpi = getDpi != nullptr ? getDpi(window) : 0;
  return dpi != 0 ? dpi / 96.0 : 1.0;
}

PageWindow::PageWindow(HWND parent, const RECT& bounds, std::shared_ptr<RelayConnection> relay, long long view)
    : relay_(std::move(relay)), view_(view), cursor_(LoadCursorW(nullptr, IDC_ARROW)) {
  static const bool registered = registerWindowClass(kWindowClass, windowProc);
  if (!registered) return;
  window_ = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.left, bounds.top,
                            bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr, nullptr, nullptr);
  if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

PageWindow::~PageWindow() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

double PageWindow::scale() const { return scaleOfWindow(window_ != nullptr ? GetParent(window_) : nullptr); }

void PageWindow::setBounds(const RECT& bounds) {
  if (window_ != nullptr)
    MoveWindow(window_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
}

void PageWindow::setVisible(bool visible) {
  if (window_ != nullptr) ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

void PageWindow::showFrame(std::string jpegBase64) {
  pendingJpeg_ = std::move(jpegBase64);
  if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
}

void PageWindow::setCursor(const std::string& cssCursor) {
  cursor_ = LoadCursorW(nullptr, cursorFor(cssCursor));
  POINT at;
  if (window_ != nullptr && GetCursorPos(&at) && WindowFromPoint(at) == window_) SetCursor(cursor_);
}

void PageWindow::decodePendingFrame() {
  if (pendingJpeg_.empty()) return;
  const std::vector<BYTE> jpeg = fromBase64(std::exchange(pendingJpeg_, {}));
  if (jpeg.empty()) return;
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory))))
    return;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICBitmapSource* converted = nullptr;
  UINT width = 0;
  UINT height = 0;
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(jpeg.data()), static_cast<DWORD>(jpeg.size()))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) &&
      SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &converted)) &&
      SUCCEEDED(converted->GetSize(&width, &height)) && width > 0 && height > 0) {
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 4);
    if (SUCCEEDED(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()), pixels.data()))) {
      pixels_ = std::move(pixels);
      frameWidth_ = static_cast<int>(width);
      frameHeight_ = static_cast<int>(height);
    }
  }
  if (converted != nullptr) converted->Release();
  if (frame != nullptr) frame->Release();
  if (decoder != nullptr) decoder->Release();
  if (stream != nullptr) stream->Release();
  factory->Release();
}

void PageWindow::paint() {
  decodePendingFrame();
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT area;
  GetClientRect(window_, &area);
  if (frameWidth_ > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = frameWidth_;
    info.bmiHeader.biHeight = -frameHeight_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Frames come in device pixels and are drawn one to one, except that a
    // headless engine's screencast gives the page's CSS size at any scale:
    // a frame of the window's size in CSS pixels is drawn scaled up. A frame
    // of an older size leaves the rest white until the next one.
    const double s = scale();
    const auto cssSized = [s](int frame, LONG window) {
      return s != 1.0 && std::abs(static_cast<double>(frame) * s - static_cast<double>(window)) <= 2.0;
    };
    int width = frameWidth_;
    int height = frameHeight_;
    if (cssSized(frameWidth_, area.right) && cssSized(frameHeight_, area.bottom)) {
      width = area.right;
      height = area.bottom;
      SetStretchBltMode(dc, HALFTONE);
      StretchDIBits(dc, 0, 0, width, height, 0, 0, frameWidth_, frameHeight_, pixels_.data(), &info, DIB_RGB_COLORS,
                    SRCCOPY);
    } else {
      SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                        static_cast<UINT>(height), pixels_.data(), &info, DIB_RGB_COLORS);
    }
    ExcludeClipRect(dc, 0, 0, width, height);
  }
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EndPaint(window_, &paint);
}

void PageWindow::sendMouse(const char* type, LPARAM position, const char* button, int clickCount, int deltaX,
                           int deltaY, bool screenPosition) {
  POINT at{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
  if (screenPosition) ScreenToClient(window_, &at);
  const double s = scale();
  relay_->request("input.mouse", Json{{"view", view_},
                                      {"type", type},
                                      {"x", at.x / s},
                                      {"y", at.y / s},
                                      {"button", button},
                                      {"clickCount", clickCount},
                                      {"modifiers", modifiers()},
                                      {"deltaX", deltaX},
                                      {"deltaY", deltaY}});
}

void PageWindow::sendKey(const char* type, WPARAM key, LPARAM, const std::wstring& text) {
  Json params{{"view", view_}, {"type", type}, {"modifiers", modifiers()}};
  if (!text.empty()) {
    params["text"] = utf8(text);
    params["key"] = utf8(text);
  } else {
    params["key"] = keyName(key);
    params["windowsVirtualKeyCode"] = static_cast<int>(key);
    // A key that types a character is named by it (shifted for letters) and
    // its code, as the page's key events report them.
    if (const UINT typed = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_CHAR) & 0x7fff;
        *keyName(key) == 0 && typed >= 0x20) {
      wchar_t character = static_cast<wchar_t>(typed);
      if (character >= L'A' && character <= L'Z') {
        params["code"] = std::string("Key") + static_cast<char>(character);
        if (GetKeyState(VK_SHIFT) >= 0) character = static_cast<wchar_t>(character - L'A' + L'a');
      } else if (character >= L'0' && character <= L'9') {
        params["code"] = std::string("Digit") + static_cast<char>(character);
      }
      params["key"] = utf8(std::wstring(1, character));
    }
  }
  relay_->request("input.key", std::move(params));
}

LRESULT CALLBACK PageWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT PageWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  auto press = [&](const char* button) {
    SetFocus(window_);
    SetCapture(window_);
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const DWORD now = GetMessageTime();
    const bool again = now - lastClickTime_ <= GetDoubleClickTime() &&
                       std::abs(at.x - lastClick_.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                       std::abs(at.y - lastClick_.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    clickCount_ = again ? clickCount_ + 1 : 1;
    lastClickTime_ = now;
    lastClick_ = at;
    heldButton_ = button;
    sendMouse("mousePressed", lParam, button, clickCount_, 0, 0);
    return 0;
  };
  auto releaseButton = [&](const char* button) {
    ReleaseCapture();
    heldButton_ = "none";
    sendMouse("mouseReleased", lParam, button, clickCount_, 0, 0);
    return 0;
  };
  switch (message) {
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(cursor_);
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      if (!tracking_) {
        TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, window_, 0};
        tracking_ = TrackMouseEvent(&leave) != FALSE;
      }
      sendMouse("mouseMoved", lParam, heldButton_, 0, 0, 0);
      return 0;
    // The pointer left: a move outside the page ends its hover states.
    case WM_MOUSELEAVE:
      tracking_ = false;
      sendMouse("mouseMoved", MAKELPARAM(-1, -1), "none", 0, 0, 0);
      return 0;
    case WM_CAPTURECHANGED: heldButton_ = "none"; return 0;
    case WM_LBUTTONDOWN: return press("left");
    case WM_MBUTTONDOWN: return press("middle");
    case WM_RBUTTONDOWN: return press("right");
    case WM_LBUTTONUP: return releaseButton("left");
    case WM_MBUTTONUP: return releaseButton("middle");
    case WM_RBUTTONUP: return releaseButton("right");
    // The wheel's position is on the screen; CDP's delta is in pixels, down positive.
    case WM_MOUSEWHEEL:
      sendMouse("mouseWheel", lParam, "none", 0, 0, -GET_WHEEL_DELTA_WPARAM(wParam) * 100 / WHEEL_DELTA, true);
      return 0;
    case WM_MOUSEHWHEEL:
      sendMouse("mouseWheel", lParam, "none", 0, GET_WHEEL_DELTA_WPARAM(wParam) * 100 / WHEEL_DELTA, 0, true);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      sendKey("rawKeyDown", wParam, lParam, {});
      if (message == WM_SYSKEYDOWN) break;  // the system's own menu keys stay
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      sendKey("keyUp", wParam, lParam, {});
      if (message == WM_SYSKEYUP) break;
      return 0;
    case WM_CHAR: {
      const wchar_t typed = static_cast<wchar_t>(wParam);
      // Control characters other than Enter come with their key already.
      if (typed < 0x20 && typed != L'\r') return 0;
      sendKey("char", 0, lParam, std::wstring(1, typed));
      return 0;
    }
    case WM_SETFOCUS: relay_->request("view.focus", Json{{"view", view_}}); return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace zelvor::engine

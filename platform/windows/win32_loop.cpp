#include "platform/windows/win32_loop.hpp"

#include <utility>

#include "platform/windows/creation_pump.hpp"
#include "platform/windows/utf16.hpp"

namespace zelvor::windows {
namespace {

constexpr wchar_t kRequestWindowClass[] = L"Zelvor UI Requests";
constexpr UINT kWakeMessage = WM_APP + 1;

bool registerRequestWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kRequestWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

Win32Loop::Win32Loop(UiThread& ui) : ui_(ui) {}

Result<std::unique_ptr<Win32Loop>> Win32Loop::create(UiThread& ui) {
  if (!registerRequestWindowClass(&Win32Loop::requestWindowProc))
    return fail("failed to register the UI request window class: " + systemMessage(GetLastError()));
  std::unique_ptr<Win32Loop> loop(new Win32Loop(ui));
  // A message-only window: never shown, never enumerated, no broadcasts.
  HWND window = CreateWindowExW(0, kRequestWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return fail("failed to create the UI request window: " + systemMessage(GetLastError()));
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&ui));
  loop->requestWindow_ = window;
  ui.attach(*loop);
  return loop;
}

Win32Loop::~Win32Loop() {
  ui_.detach();
  HWND window = nullptr;
  {
    std::lock_guard lock(mutex_);
    window = std::exchange(requestWindow_, nullptr);
  }
  if (window != nullptr) DestroyWindow(window);
}

bool Win32Loop::wake() {
  std::lock_guard lock(mutex_);
  // PostMessageW fails when the queue is full (10,000 messages by default) or
  // the window is gone; the caller then gets the error.
  return requestWindow_ != nullptr && PostMessageW(requestWindow_, kWakeMessage, 0, 0) != FALSE;
}

HWND Win32Loop::requestWindow() const {
  std::lock_guard lock(mutex_);
  return requestWindow_;
}

LRESULT CALLBACK Win32Loop::requestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWakeMessage) {
    // Also reached from modal loops (a window being moved or sized), which
    // dispatch posted messages themselves: requests keep flowing meanwhile,
    // except inside a window's creation (creation_pump.hpp).
    if (CreationPump::holdsWakeUp(window, message)) return 0;
    if (auto* ui = reinterpret_cast<UiThread*>(GetWindowLongPtrW(window, GWLP_USERDATA))) ui->drain();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int Win32Loop::run(Driver& driver) {
  driver.onReady();
  // Idle once after each burst of messages, then wait: never a busy poll.
  bool idleDue = true;
  MSG message;
  while (!exiting_) {
    if (idleDue && PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) == FALSE) {
      idleDue = false;
      driver.onIdle();
      continue;
    }
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {  // WM_QUIT: posted by exit, or by code of the system's own
      if (!exiting_) exitCode_ = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    idleDue = true;
  }
  exiting_ = true;
  // The quit that exit posted is spent: a later loop on this thread must not meet it.
  while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE) {
  }
  return exitCode_;
}

void Win32Loop::exit(int code) {
  exitCode_ = code;
  exiting_ = true;
  // Ends a modal loop (moving, sizing) that may be running the current message.
  PostQuitMessage(code);
}

}  // namespace zelvor::windows

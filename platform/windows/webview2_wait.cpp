/*
 * Runs a nested message loop that tests the condition before each blocking read, so a condition
 * already true leaves the queue untouched.
 */
#include "platform/windows/webview2_wait.hpp"

#include <windows.h>

#include <string>

#include "platform/windows/utf16.hpp"

namespace zelvor::windows {

Result<void> pumpMessagesUntil(const std::function<bool()>& done, std::string_view what) {
  while (!done()) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1)
      return fail("failed to read the message queue while " + std::string(what) + ": " + systemMessage(GetLastError()));
    if (got == 0) {
      // GetMessageW has already removed the WM_QUIT, so it is posted anew with the same exit code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return fail("the message loop ended while " + std::string(what));
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return {};
}

}  // namespace zelvor::windows

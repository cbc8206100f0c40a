/*
 * Turns an HRESULT into error text, leaving the bare code when the system message is empty.
 */
#include "platform/windows/webview2_com.hpp"

#include <cstdio>

namespace zelvor::windows {

std::string describeHresult(HRESULT hr) {
  // Needs 11 characters: "0x", eight digits and the terminator.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  const std::string message = systemMessage(static_cast<DWORD>(hr));
  return message.empty() ? std::string(code) : std::string(code) + " " + message;
}

}  // namespace zelvor::windows

#include "platform/windows/creation_pump.hpp"

#include <optional>
#include <string>
#include <utility>

#include "platform/windows/utf16.hpp"

namespace zelvor::windows {
namespace {

struct HeldWakeUp {
  HWND window;
  UINT message;
};

int gPumps = 0;
std::optional<HeldWakeUp> gHeldWakeUp;

}  // namespace

CreationPump::CreationPump() { ++gPumps; }

CreationPump::~CreationPump() {
  if (--gPumps > 0 || !gHeldWakeUp) return;
  const HeldWakeUp held = *std::exchange(gHeldWakeUp, std::nullopt);
  // Fails only when the loop's window is gone, and its queue with it.
  PostMessageW(held.window, held.message, 0, 0);
}

Result<void> CreationPump::until(const std::function<bool()>& done, std::string_view what) {
  while (!done()) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1)
      return fail("failed to read the message queue while " + std::string(what) + ": " + systemMessage(GetLastError()));
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return fail("the message loop ended while " + std::string(what));
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return {};
}

bool CreationPump::holdsWakeUp(HWND window, UINT message) {
  if (gPumps == 0) return false;
  // One wake-up drains the whole queue: the first held is enough.
  if (!gHeldWakeUp) gHeldWakeUp = HeldWakeUp{window, message};
  return true;
}

bool CreationPump::active() { return gPumps > 0; }

}  // namespace zelvor::windows

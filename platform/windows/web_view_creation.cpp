// The mark of a web view being created, and the wake-up the UI loop holds
// meanwhile (web_view_host.hpp says why). UI thread only.
#include <optional>
#include <utility>

#include "platform/windows/web_view_host.hpp"

namespace zelvor::windows {
namespace {

struct HeldWakeUp {
  HWND window;
  UINT message;
};

int gCreations = 0;
std::optional<HeldWakeUp> gHeldWakeUp;

}  // namespace

bool webViewCreationInProgress() { return gCreations > 0; }

WebViewCreation::WebViewCreation() { ++gCreations; }

WebViewCreation::~WebViewCreation() {
  if (--gCreations > 0 || !gHeldWakeUp) return;
  const HeldWakeUp held = *std::exchange(gHeldWakeUp, std::nullopt);
  // Fails only when the loop's window is gone, and its queue with it.
  PostMessageW(held.window, held.message, 0, 0);
}

void holdWakeUpUntilCreated(HWND window, UINT message) {
  // One wake-up drains the whole queue: the first held is enough.
  if (!gHeldWakeUp) gHeldWakeUp = HeldWakeUp{window, message};
}

}  // namespace zelvor::windows

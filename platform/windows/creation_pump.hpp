// The nested message pump of a window's creation. While the web engine
// starts and makes the window's web view, the UI thread keeps dispatching
// every message of the thread: the window's own (paint, input, focus;
// WM_CLOSE too, so a window can be destroyed meanwhile) and the engine's,
// which complete its asynchronous steps. UI requests (UiThread) are not run
// meanwhile: a request could reach the window half-made, or start another
// window inside this one's creation. The loop's wake-up handler asks
// `holdsWakeUp` first; the wake-up it held is posted again once the last
// pump has ended, so the queue drains on the loop's next turn, when the
// window and its caller's record are complete, in the order it was posted.
// UI thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

#include "shell/error.hpp"

namespace zelvor::windows {

class CreationPump {
 public:
  // UI requests are held from here until the last pump ends; pumps nest
  // (the window holds one around its web view's creation, the engine glue
  // one around its own work, so a direct call is covered too).
  CreationPump();
  ~CreationPump();
  CreationPump(const CreationPump&) = delete;
  CreationPump& operator=(const CreationPump&) = delete;

  // Dispatches messages until `done` is true. A WM_QUIT on the way is put
  // back for the outer loop and ends the wait with an error naming `what`.
  Result<void> until(const std::function<bool()>& done, std::string_view what);

  // The loop's wake-up handler, before it drains the UI request queue: true
  // when a pump lives, and the wake-up (`message` to `window`) is then held
  // and posted again once the last pump has ended.
  [[nodiscard]] static bool holdsWakeUp(HWND window, UINT message);

  // True while a pump lives.
  [[nodiscard]] static bool active();
};

}  // namespace zelvor::windows

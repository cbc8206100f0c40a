// Waiting for the engine's asynchronous steps on the UI thread while it goes
// on pumping window messages: the engine completes them through messages, and
// the window and the rest of the UI stay responsive meanwhile.
#pragma once

#include <functional>
#include <string_view>

#include "shell/error.hpp"

namespace zelvor::windows {

// UI thread. Dispatches messages until `done` is true. A WM_QUIT on the way
// is put back for the outer loop and ends the wait with an error naming `what`.
Result<void> pumpMessagesUntil(const std::function<bool()>& done, std::string_view what);

}  // namespace zelvor::windows

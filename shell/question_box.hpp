// Asking the user a yes/no question from a worker: the box is made on the UI
// thread (which owns every window) and owned by the asking window; the worker
// waits for its one answer while the UI thread, the pages and other boxes
// keep running.
#pragma once

#include <memory>
#include <string_view>

#include "shell/error.hpp"
#include "shell/platform.hpp"

namespace zelvor {

class AppCore;
class Window;

inline constexpr std::string_view kQuestionOwnerGone =
    "the question box could not be shown: the window that asked was closed";

// Any thread but the UI thread; blocks until the box is answered. The
// request's owner is filled in on the UI thread from `owner`; a null `owner`
// shows the box without one.
Result<bool> askQuestion(AppCore& core, std::shared_ptr<Window> owner, QuestionBoxRequest request);

}  // namespace zelvor

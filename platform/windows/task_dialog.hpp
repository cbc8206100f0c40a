// The yes/no question box on Windows: a task dialog on a thread of its own,
// so the UI thread, the pages and other boxes keep running while it is open.
#pragma once

#include <functional>

#include "shell/platform.hpp"

namespace zelvor::windows {

// The custom buttons' ids: the accepting one comes first.
inline constexpr int kAcceptButtonId = 1000;
inline constexpr int kRejectButtonId = 1001;

// True for the buttons that accept: OK, Yes and the first custom button.
// Every other outcome (No, Cancel, Esc, the close button, the second custom
// button, a failed box) is a refusal.
[[nodiscard]] bool isAcceptingButton(int button);

// Any thread; returns at once. `request.owner` (an HWND read on the UI
// thread) owns the box. `answerOnBoxThread` is called exactly once, on the
// box's own thread, which ends after it: the caller brings the answer to the
// thread it wants. Only when no thread can be made for the box is it called
// at once, with false, on the calling thread.
void showTaskDialog(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answerOnBoxThread);

}  // namespace zelvor::windows

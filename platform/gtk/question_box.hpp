// The yes/no question box on GTK: a message box created on the UI thread,
// transient for and modal to its owner, answering through a callback.
#pragma once

#include <functional>

#include "shell/platform.hpp"

namespace zelvor::gtk {

// UI thread. Returns at once; `answer` is called once, on the UI thread.
void showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer);

}  // namespace zelvor::gtk

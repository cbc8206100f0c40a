#include "shell/question_box.hpp"

#include "shell/app_core.hpp"
#include "shell/ui_round_trip.hpp"
#include "shell/window.hpp"

namespace zelvor {

Result<bool> askQuestion(AppCore& core, std::shared_ptr<Window> owner, QuestionBoxRequest request) {
  auto answer = askUiThread<bool>(core.ui(), [&platform = core.platform(), owner = std::move(owner),
                                              request = std::move(request)](ReplyChannel<bool>::Sender reply) mutable {
    // The owner's handle is read here, not on the worker: only the UI
    // thread knows whether the window still exists. A window gone
    // already drops the reply unanswered; no owner at all shows the box
    // on its own.
    request.owner = nullptr;
    if (owner) {
      NativeWindow* native = owner->native();
      if (native == nullptr) return;
      request.owner = native->nativeHandle();
    }
    platform.showQuestionBox(request, [reply = std::move(reply)](bool accepted) mutable { reply.send(accepted); });
  });
  if (!answer) return fail(std::string(kQuestionOwnerGone));
  return *answer;
}

}  // namespace zelvor

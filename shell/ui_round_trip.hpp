// A worker's question to the UI thread: the request carries a single-use reply
// channel, the worker waits for its one answer. The UI side may answer at
// once or later (a question box answers when the user does); dropping the
// sender unanswered closes the channel, so the worker never hangs on a
// request the UI thread threw away.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <utility>

#include "shell/reply_channel.hpp"
#include "shell/task_runner.hpp"
#include "shell/ui_thread.hpp"

namespace zelvor {

enum class UiRoundTripFailure {
  NotSent,   // the UI thread's loop refused the request (it is gone)
  NoAnswer,  // the request was taken, but its reply channel closed unanswered
};

// Any thread; blocks until the answer comes. `ask` runs on the UI thread with
// the sender. On the UI thread itself it runs inside the call: then it must
// answer before it returns, or the answer counts as missing. On a worker the
// wait is marked as blocking, so the task runner stands in for it: the UI
// thread may answer only when a person does (a question box), and other page
// calls must not queue behind that.
template <typename T>
std::expected<T, UiRoundTripFailure> askUiThread(UiThread& ui,
                                                 std::move_only_function<void(typename ReplyChannel<T>::Sender)> ask) {
  auto [sender, receiver] = ReplyChannel<T>::make();
  if (ui.isUiThread()) {
    ask(std::move(sender));
  } else {
    // The sender rides inside the request; a dropped request drops it too.
    auto posted = ui.post([ask = std::move(ask), sender = std::move(sender)]() mutable { ask(std::move(sender)); });
    if (!posted) return std::unexpected(UiRoundTripFailure::NotSent);
  }
  auto answer = [&] {
    TaskRunner::BlockingRegion blocking;
    return receiver.wait();
  }();
  if (!answer) return std::unexpected(UiRoundTripFailure::NoAnswer);
  return std::move(*answer);
}

}  // namespace zelvor

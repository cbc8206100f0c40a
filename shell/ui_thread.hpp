// The request queue through which any thread reaches the UI thread
// (`postToUiThread`). The backend's loop supplies the wake-up; the queue, its
// order and its failure rules are portable.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "shell/error.hpp"

namespace zelvor {

using UiRequest = std::move_only_function<void()>;

// Implemented by the backend's loop. Called from any thread.
class UiWaker {
 public:
  virtual ~UiWaker() = default;
  // Asks the loop to call UiThread::drain() on the UI thread soon.
  // False when the wake-up cannot be posted (the loop is gone).
  virtual bool wake() = 0;
};

class UiThread {
 public:
  UiThread() = default;
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // UI thread: called when the loop is created on this thread.
  void attach(UiWaker& waker);
  // UI thread: called when the loop has ended; later posts fail.
  void detach();

  // Any thread. On the UI thread the request runs at once, inside the call,
  // unless requests queued earlier are still waiting: it then queues behind
  // them, so scripts reach a page in the order they were posted from any
  // thread. Elsewhere it is queued (in posting order) and the loop is woken;
  // when the wake-up cannot be posted the request is dropped and the error
  // returned.
  Result<void> post(UiRequest request);

  [[nodiscard]] bool isUiThread() const;

  // Any thread, the UI thread included: always queues, so the request runs
  // after the code that is running now has returned to the loop.
  Result<void> defer(UiRequest request);

  // UI thread: runs the requests queued so far, in order.
  void drain();

 private:
  mutable std::mutex mutex_;
  std::deque<UiRequest> queue_;
  std::size_t drainingLeft_ = 0;  // requests of the current drain not yet run
  UiWaker* waker_ = nullptr;
  std::thread::id uiThread_;
  bool attached_ = false;
};

}  // namespace zelvor

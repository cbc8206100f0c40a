// The request queue through which any thread reaches the UI thread
// (`postToUiThread`). The backend's loop supplies the wake-up; the queue, its
// order and its failure rules are portable.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// Takes texts on the UI thread (a window's page taking scripts). Texts posted
// for one receiver back to back reach it in one call, so one turn of the loop
// hands a page all its queued scripts at once.
class UiTextReceiver {
 public:
  virtual ~UiTextReceiver() = default;
  // UI thread. `texts` in posting order, never empty.
  virtual void receiveTexts(std::vector<std::string> texts) = 0;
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

  // Any thread. Like `post` for a request that hands `text` to `receiver`,
  // except that a text finding the queue ending in texts joins the waiting
  // request of its receiver there, if there is one: texts for one receiver
  // keep their order, and none of them moves past any other kind of request,
  // so whatever that request changes (a page replaced, a window gone) comes
  // between the same texts as without joining. A receiver that is gone when
  // its turn comes gets nothing.
  Result<void> postText(const std::shared_ptr<UiTextReceiver>& receiver, std::string text);

  // A task thread's hold on the texts it posts: while one lives, the texts
  // the thread posts to this UI thread wait in it and are posted together,
  // in their order, when it ends or before the thread posts any other
  // request. The scripts one page call queues (an event's delivery, then the
  // call's reply) thus reach the UI thread at once and join one evaluation,
  // where otherwise the UI thread, woken by the first, would evaluate it
  // before the second arrives. Holding changes no order a thread could see:
  // a held text is as if posted when the hold ends.
  class TextHold {
   public:
    explicit TextHold(UiThread& ui);
    ~TextHold();
    TextHold(const TextHold&) = delete;
    TextHold& operator=(const TextHold&) = delete;

   private:
    friend class UiThread;
    UiThread& ui_;
    TextHold* outer_;
    std::vector<std::pair<std::shared_ptr<UiTextReceiver>, std::string>> held_;
  };

  [[nodiscard]] bool isUiThread() const;

  // Any thread, the UI thread included: always queues, so the request runs
  // after the code that is running now has returned to the loop.
  Result<void> defer(UiRequest request);

  // UI thread: runs the requests queued so far, in order.
  void drain();

 private:
  // A request, or texts for one receiver (`texts` not empty).
  struct Queued {
    UiRequest request;
    std::weak_ptr<UiTextReceiver> receiver;
    std::vector<std::string> texts;

    [[nodiscard]] bool isFor(const std::shared_ptr<UiTextReceiver>& other) const;
    void run();
  };

  Result<void> enqueue(Queued queued, std::unique_lock<std::mutex>& lock);
  Result<void> queueText(const std::shared_ptr<UiTextReceiver>& receiver, std::string text,
                         std::unique_lock<std::mutex>& lock);
  // This thread's innermost hold on this UI thread's texts, or null.
  TextHold* holdOnThisThread();
  // Posts what `hold` keeps; the texts of a UI thread already gone are dropped.
  void release(TextHold& hold);

  mutable std::mutex mutex_;
  std::deque<Queued> queue_;
  std::size_t drainingLeft_ = 0;  // requests of the current drain not yet run
  UiWaker* waker_ = nullptr;
  std::thread::id uiThread_;
  bool attached_ = false;
};

}  // namespace zelvor

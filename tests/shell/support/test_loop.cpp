/*
 * Drives a UiThread's queue without a toolkit: wake() raises a flag under the mutex, and run()
 * takes it, drains the queue and calls onIdle if no new wake-up has come in.
 */
#include "shell/support/test_loop.hpp"

namespace zelvor::testing {

TestLoop::TestLoop(UiThread& ui) : ui_(ui) { ui_.attach(*this); }

TestLoop::~TestLoop() {
  // Detached first, so no poster reaches a loop that is going away.
  ui_.detach();
  std::lock_guard lock(mutex_);
  alive_ = false;
}

bool TestLoop::wake() {
  std::lock_guard lock(mutex_);
  if (!alive_) return false;
  wakePending_ = true;
  woken_.notify_one();
  return true;
}

int TestLoop::run(Driver& driver) {
  driver.onReady();
  while (!exiting_) {
    {
      // The flag keeps a wake-up sent before the wait from being lost. Clearing it before drain()
      // means that one arriving during the drain starts another pass.
      std::unique_lock lock(mutex_);
      woken_.wait(lock, [&] { return wakePending_; });
      wakePending_ = false;
    }
    ui_.drain();
    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      idle = !wakePending_;
    }
    if (idle && !exiting_) driver.onIdle();
  }
  return exitCode_;
}

// Takes no lock and wakes nobody, so it must be called on the UI thread; run() sees it after the
// current drain or callback.
void TestLoop::exit(int code) {
  exitCode_ = code;
  exiting_ = true;
}

}  // namespace zelvor::testing

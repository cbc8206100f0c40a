// A UI loop for the core's tests that needs no toolkit: the thread that runs
// it sleeps on a condition variable until a wake-up or the exit. Ready comes
// first; Idle follows each pass that left nothing queued.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "shell/platform.hpp"

namespace zelvor::testing {

class TestLoop final : public UiLoop {
 public:
  // UI thread: attaches `ui` to this loop on the calling thread.
  explicit TestLoop(UiThread& ui);
  ~TestLoop() override;
  TestLoop(const TestLoop&) = delete;
  TestLoop& operator=(const TestLoop&) = delete;

  bool wake() override;  // any thread
  int run(Driver& driver) override;
  void exit(int code) override;  // UI thread

 private:
  UiThread& ui_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool wakePending_ = false;
  bool alive_ = true;
  bool exiting_ = false;
  int exitCode_ = 0;
};

}  // namespace zelvor::testing

// The shared asynchronous task runner (`spawnTask`): slow work never runs on
// the UI thread. One worker per logical processor, created on first use.
//
// A task that must block (waiting for the UI thread, a question box, a child
// process) marks that with a BlockingRegion; the runner then starts a
// stand-in worker so that blocked tasks never starve the others — a page call
// must not wait for a dialog someone else left open.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace zelvor {

using Task = std::move_only_function<void()>;

class TaskRunner {
 public:
  explicit TaskRunner(std::size_t workers);
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  // Workers are detached; the process ends without joining them.
  ~TaskRunner() = default;

  // The process-wide runner, created on first use.
  static TaskRunner& shared();

  void spawn(Task task);

  // RAII: the current task is about to block.
  class BlockingRegion {
   public:
    BlockingRegion();
    ~BlockingRegion();
    BlockingRegion(const BlockingRegion&) = delete;
    BlockingRegion& operator=(const BlockingRegion&) = delete;

   private:
    TaskRunner* runner_;
  };

 private:
  void startWorkerLocked();
  void workerLoop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::size_t target_;
  std::size_t workers_ = 0;
  std::size_t blocked_ = 0;
  std::size_t idle_ = 0;
};

// Runs `task` on the shared runner.
void spawnTask(Task task);

}  // namespace zelvor

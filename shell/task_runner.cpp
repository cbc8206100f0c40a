#include "shell/task_runner.hpp"

#include <algorithm>
#include <thread>

#include "shell/diagnostics.hpp"
#include "shell/task_faults.hpp"

namespace zelvor {
namespace {
// The runner the current thread works for, so a BlockingRegion finds it.
thread_local TaskRunner* currentRunner = nullptr;
// Regions nest (a flow that blocks asks the UI thread, which blocks too); only
// the outermost one counts the worker as blocked.
thread_local int blockingDepth = 0;

// The last guard of every task (see task_faults.hpp): what a task body did
// not turn into its own failure is named here, and the worker goes on with
// the next task instead of ending the process.
void runGuarded(Task& task) noexcept {
  try {
    task();
  } catch (...) {  // named on the diagnostics output, never passed over
    try {
      writeDiagnostic("a background task failed: " + currentExceptionText());
    } catch (...) {  // no memory left even for the line: its fixed part alone
      writeDiagnostic("a background task failed");
    }
  }
}
}  // namespace

TaskRunner::TaskRunner(std::size_t workers) : target_(std::max<std::size_t>(workers, 1)) {}

TaskRunner& TaskRunner::shared() {
  // Never destroyed: workers may still run while the process ends.
  static TaskRunner* runner = new TaskRunner(std::max(1u, std::thread::hardware_concurrency()));
  return *runner;
}

void TaskRunner::spawn(Task task) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  if (idle_ > 0) {
    // Woken after the unlock, so the worker does not wake only to wait for
    // this thread's lock.
    lock.unlock();
    wake_.notify_one();
  } else if (workers_ - blocked_ < target_) {
    startWorkerLocked();
  }
}

void TaskRunner::startWorkerLocked() {
  ++workers_;
  std::thread([this] { workerLoop(); }).detach();
}

void TaskRunner::workerLoop() {
  currentRunner = this;
  std::unique_lock lock(mutex_);
  while (true) {
    // Stand-ins started for blocked tasks leave once those tasks resume.
    if (queue_.empty() && workers_ - blocked_ > target_) break;
    if (queue_.empty()) {
      ++idle_;
      wake_.wait(lock, [&] { return !queue_.empty() || workers_ - blocked_ > target_; });
      --idle_;
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    runGuarded(task);
    task = nullptr;  // destroy captures outside the lock
    lock.lock();
  }
  --workers_;
}

TaskRunner::BlockingRegion::BlockingRegion() : runner_(blockingDepth++ == 0 ? currentRunner : nullptr) {
  if (runner_ == nullptr) return;
  std::lock_guard lock(runner_->mutex_);
  ++runner_->blocked_;
  if (runner_->workers_ - runner_->blocked_ < runner_->target_ && !runner_->queue_.empty() && runner_->idle_ == 0)
    runner_->startWorkerLocked();
}

TaskRunner::BlockingRegion::~BlockingRegion() {
  --blockingDepth;
  if (runner_ == nullptr) return;
  std::lock_guard lock(runner_->mutex_);
  --runner_->blocked_;
  runner_->wake_.notify_all();
}

void spawnTask(Task task) { TaskRunner::shared().spawn(std::move(task)); }

}  // namespace zelvor

#include "shell/ui_thread.hpp"

namespace zelvor {
namespace {
constexpr char kLoopGone[] = "request dropped: the UI event loop is not running";
}

void UiThread::attach(UiWaker& waker) {
  std::lock_guard lock(mutex_);
  waker_ = &waker;
  uiThread_ = std::this_thread::get_id();
  attached_ = true;
}

void UiThread::detach() {
  std::deque<UiRequest> dropped;
  {
    std::lock_guard lock(mutex_);
    attached_ = false;
    waker_ = nullptr;
    dropped.swap(queue_);
  }
  // Destroyed outside the lock: a dropped request may own reply senders whose
  // closing wakes other threads.
}

bool UiThread::isUiThread() const {
  std::lock_guard lock(mutex_);
  return attached_ && std::this_thread::get_id() == uiThread_;
}

Result<void> UiThread::post(UiRequest request) {
  std::unique_lock lock(mutex_);
  if (!attached_) return fail(kLoopGone);
  if (std::this_thread::get_id() == uiThread_ && queue_.empty() && drainingLeft_ == 0) {
    lock.unlock();
    request();
    return {};
  }
  lock.unlock();
  return defer(std::move(request));
}

Result<void> UiThread::defer(UiRequest request) {
  std::unique_lock lock(mutex_);
  if (!attached_) return fail(kLoopGone);
  // One wake-up per batch: a non-empty queue already has a drain scheduled.
  const bool needsWake = queue_.empty();
  queue_.push_back(std::move(request));
  if (needsWake && !waker_->wake()) {
    UiRequest dropped = std::move(queue_.back());
    queue_.pop_back();
    lock.unlock();
    return fail(kLoopGone);
  }
  return {};
}

void UiThread::drain() {
  std::deque<UiRequest> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    drainingLeft_ = batch.size();
  }
  for (auto& request : batch) {
    {
      std::lock_guard lock(mutex_);
      --drainingLeft_;
    }
    request();
  }
}

}  // namespace zelvor

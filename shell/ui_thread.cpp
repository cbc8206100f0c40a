#include "shell/ui_thread.hpp"

namespace zelvor {
namespace {
constexpr char kLoopGone[] = "request dropped: the UI event loop is not running";
// The holds of this thread, innermost first (a task may hold inside a hold).
thread_local UiThread::TextHold* tHolds = nullptr;
}  // namespace

UiThread::TextHold::TextHold(UiThread& ui) : ui_(ui), outer_(tHolds) { tHolds = this; }

UiThread::TextHold::~TextHold() {
  tHolds = outer_;
  ui_.release(*this);
}

UiThread::TextHold* UiThread::holdOnThisThread() {
  for (TextHold* hold = tHolds; hold != nullptr; hold = hold->outer_) {
    if (&hold->ui_ == this) return hold;
  }
  return nullptr;
}

void UiThread::release(TextHold& hold) {
  if (hold.held_.empty()) return;
  auto held = std::move(hold.held_);
  hold.held_.clear();
  std::unique_lock lock(mutex_);
  for (auto& [receiver, text] : held) {
    if (!queueText(receiver, std::move(text), lock)) break;  // the loop is gone: so is every later text
  }
}

bool UiThread::Queued::isFor(const std::shared_ptr<UiTextReceiver>& other) const {
  // By owner, not address: a receiver gone and another made in its place are
  // two receivers.
  return !texts.empty() && !receiver.owner_before(other) && !other.owner_before(receiver);
}

void UiThread::Queued::run() {
  if (texts.empty()) {
    request();
  } else if (auto target = receiver.lock()) {
    target->receiveTexts(std::move(texts));
  }
}

void UiThread::attach(UiWaker& waker) {
  std::lock_guard lock(mutex_);
  waker_ = &waker;
  uiThread_ = std::this_thread::get_id();
  attached_ = true;
}

void UiThread::detach() {
  std::deque<Queued> dropped;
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
  if (TextHold* hold = holdOnThisThread()) release(*hold);  // the thread's own order first
  std::unique_lock lock(mutex_);
  if (!attached_) return fail(kLoopGone);
  if (std::this_thread::get_id() == uiThread_ && queue_.empty() && drainingLeft_ == 0) {
    lock.unlock();
    request();
    return {};
  }
  return enqueue(Queued{std::move(request), {}, {}}, lock);
}

Result<void> UiThread::postText(const std::shared_ptr<UiTextReceiver>& receiver, std::string text) {
  std::unique_lock lock(mutex_);
  if (!attached_) return fail(kLoopGone);
  if (TextHold* hold = holdOnThisThread()) {
    hold->held_.emplace_back(receiver, std::move(text));
    return {};
  }
  return queueText(receiver, std::move(text), lock);
}

Result<void> UiThread::queueText(const std::shared_ptr<UiTextReceiver>& receiver, std::string text,
                                 std::unique_lock<std::mutex>& lock) {
  if (!attached_) return fail(kLoopGone);
  if (std::this_thread::get_id() == uiThread_ && queue_.empty() && drainingLeft_ == 0) {
    lock.unlock();
    std::vector<std::string> texts;
    texts.push_back(std::move(text));
    receiver->receiveTexts(std::move(texts));
    lock.lock();  // the caller may queue more under it
    return {};
  }
  // Only through the run of texts at the queue's end: joining past any other
  // request would reorder the text against it.
  for (auto queued = queue_.rbegin(); queued != queue_.rend() && !queued->texts.empty(); ++queued) {
    if (queued->isFor(receiver)) {
      queued->texts.push_back(std::move(text));
      return {};
    }
  }
  Queued queued{{}, receiver, {}};
  queued.texts.push_back(std::move(text));
  return enqueue(std::move(queued), lock);
}

Result<void> UiThread::defer(UiRequest request) {
  if (TextHold* hold = holdOnThisThread()) release(*hold);
  std::unique_lock lock(mutex_);
  if (!attached_) return fail(kLoopGone);
  return enqueue(Queued{std::move(request), {}, {}}, lock);
}

Result<void> UiThread::enqueue(Queued queued, std::unique_lock<std::mutex>& lock) {
  // One wake-up per batch: a non-empty queue already has a drain scheduled.
  const bool needsWake = queue_.empty();
  queue_.push_back(std::move(queued));
  if (needsWake && !waker_->wake()) {
    Queued dropped = std::move(queue_.back());
    queue_.pop_back();
    lock.unlock();
    return fail(kLoopGone);
  }
  return {};
}

void UiThread::drain() {
  std::deque<Queued> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    drainingLeft_ = batch.size();
  }
  for (auto& queued : batch) {
    {
      std::lock_guard lock(mutex_);
      --drainingLeft_;
    }
    queued.run();
  }
}

}  // namespace zelvor

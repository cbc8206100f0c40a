// A single-use reply channel: one side waits for at most one answer, the other
// sends it. Dropping the sender unsent closes the channel, so a waiter never
// hangs on a request that was dropped.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zelvor {

template <typename T>
class ReplyChannel {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool closed = false;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
      close();
      state_ = std::move(other.state_);
      return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { close(); }

    void send(T value) {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->value = std::move(value);
        state_->closed = true;
      }
      state_->ready.notify_all();
      state_.reset();
    }

   private:
    void close() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
      }
      state_->ready.notify_all();
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Blocks until the answer arrives or the sender is dropped (then nullopt).
    std::optional<T> wait() {
      std::unique_lock lock(state_->mutex);
      state_->ready.wait(lock, [&] { return state_->closed; });
      return std::move(state_->value);
    }

   private:
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace zelvor

// The host's records of event listeners. Both tables belong to the bridge
// host (BridgeHost): one page-listener table per live window, and one host
// listener table for the application.
#pragma once

#include <compare>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace zelvor::bridge {

// The listener ids a window's pages registered, by (window label or none,
// event name). It mirrors the pages' own registry so that the host can tell
// whether a window listens for a name, and outlives document changes.
class PageListenerTable {
 public:
  struct Key {
    std::optional<std::string> windowLabel;
    std::string event;
    auto operator<=>(const Key&) const = default;
  };

  // Taken briefly by listen, unlisten and the listening check, always after
  // the window registry's lock when both are held.
  std::mutex& mutex() { return mutex_; }
  std::map<Key, std::set<std::uint32_t>>& entries() { return entries_; }

 private:
  std::mutex mutex_;
  std::map<Key, std::set<std::uint32_t>> entries_;
};

// The host's own listeners, by event name. Triggers never wait for the
// table: one that finds it in use queues behind it, so a listener may emit,
// listen or unlisten from inside its own handler.
class HostListenerTable {
 public:
  using Handler = std::function<void(std::uint32_t id, const std::optional<std::string>& payloadText)>;

  struct Listener {
    std::uint32_t id = 0;
    std::optional<std::string> windowLabel;  // none: events from any window
    Handler handler;
    bool once = false;
  };

  struct PendingListen {
    std::string event;
    Listener listener;
  };
  struct PendingUnlisten {
    std::uint32_t id = 0;
  };
  struct PendingTrigger {
    std::string event;
    std::optional<std::string> sourceLabel;
    std::optional<std::string> payloadText;
  };
  using Pending = std::variant<PendingListen, PendingUnlisten, PendingTrigger>;

 private:
  std::mutex inUse_;  // try-locked: whoever fails to take it queues instead
  std::map<std::string, std::vector<Listener>> listeners_;
  std::mutex pendingMutex_;
  std::deque<Pending> pending_;
  std::uint32_t nextId_ = 1;
};

}  // namespace zelvor::bridge

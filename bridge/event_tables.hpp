// The host's records of event listeners. Both tables belong to the bridge
// host (BridgeHost): one page-listener table per live window, and one host
// listener table for the application.
#pragma once

#include <atomic>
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
// Any thread; its lock is taken after the window registry's when both are held.
class PageListenerTable {
 public:
  struct Key {
    std::optional<std::string> windowLabel;
    std::string event;
    auto operator<=>(const Key&) const = default;
  };

  void add(const Key& key, std::uint32_t id);
  // Removes `id` from the first set holding it, and that set's key when it
  // becomes empty. False when no set holds it.
  bool remove(std::uint32_t id);
  [[nodiscard]] bool has(const Key& key) const;
  [[nodiscard]] bool holds(std::uint32_t id) const;
  // A random id that no set of this table holds at the moment of drawing.
  [[nodiscard]] std::uint32_t drawFreshId() const;

 private:
  mutable std::mutex mutex_;
  std::map<Key, std::set<std::uint32_t>> entries_;
};

// The host's own listeners, by event name. Nobody ever waits for the table:
// an operation that finds it in use joins the pending queue, and whoever
// holds the table carries the queue out before letting go of it. So a
// listener may emit, listen or unlisten from inside its own handler; those
// take effect after the current trigger.
class HostListenerTable {
 public:
  using Handler = std::function<void(std::uint32_t id, const std::optional<std::string>& payloadText)>;

  // Any thread. Ids are fresh at once, even when the listen itself waits in
  // the queue, so an unlisten right after it removes it.
  std::uint32_t listen(std::string event, std::optional<std::string> windowLabel, Handler handler);
  // Like listen; the listener removes itself before its first call runs.
  std::uint32_t once(std::string event, std::optional<std::string> windowLabel, Handler handler);
  void unlisten(std::uint32_t id);
  // Calls, in no set order, each listener of `event` whose label is none or
  // `sourceLabel`, with its own id and the payload text.
  void trigger(std::string event, std::optional<std::string> sourceLabel, std::optional<std::string> payloadText);

  // Listeners held now; operations still queued are not counted. Waits for
  // the table, so never from inside a handler (tests and diagnostics only).
  [[nodiscard]] std::size_t size();
  // Operations waiting for the table. Zero whenever nobody holds it.
  [[nodiscard]] std::size_t pendingCount();

 private:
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

  std::uint32_t add(std::string event, std::optional<std::string> windowLabel, Handler handler, bool once);
  bool tryTake();
  std::optional<Pending> nextPending();
  void submit(Pending operation);
  // Caller holds the table.
  void carryOutAndRelease();
  void carryOut(Pending& operation);
  void runTrigger(const PendingTrigger& trigger);

  // Taken without waiting (compare-exchange, which never fails spuriously,
  // unlike try_lock): the queue check after release relies on that.
  std::atomic<bool> inUse_{false};
  std::map<std::string, std::vector<Listener>, std::less<>> listeners_;  // only while inUse_ is held
  std::mutex pendingMutex_;
  std::deque<Pending> pending_;
  std::atomic<std::uint32_t> nextId_{1};
};

}  // namespace zelvor::bridge

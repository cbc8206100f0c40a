#include "bridge/event_tables.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace zelvor::bridge {

void PageListenerTable::add(const Key& key, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  entries_[key].insert(id);
}

bool PageListenerTable::remove(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  for (auto each = entries_.begin(); each != entries_.end(); ++each) {
    if (each->second.erase(id) == 0) continue;
    if (each->second.empty()) entries_.erase(each);
    return true;
  }
  return false;
}

bool PageListenerTable::has(const Key& key) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  return found != entries_.end() && !found->second.empty();
}

bool PageListenerTable::holds(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(entries_, [id](const auto& entry) { return entry.second.contains(id); });
}

std::uint32_t PageListenerTable::drawFreshId() const {
  // Without a random source no id could be unguessable; see randomUuidV4.
  if (sodium_init() < 0) std::abort();
  for (;;) {
    std::uint32_t id = randombytes_random();
    // A repeat would make one unlisten remove another listener's record.
    if (!holds(id)) return id;
  }
}

std::uint32_t HostListenerTable::listen(std::string event, std::optional<std::string> windowLabel, Handler handler) {
  return add(std::move(event), std::move(windowLabel), std::move(handler), false);
}

std::uint32_t HostListenerTable::once(std::string event, std::optional<std::string> windowLabel, Handler handler) {
  return add(std::move(event), std::move(windowLabel), std::move(handler), true);
}

std::uint32_t HostListenerTable::add(std::string event, std::optional<std::string> windowLabel, Handler handler,
                                     bool once) {
  const std::uint32_t id = nextId_.fetch_add(1);
  submit(PendingListen{std::move(event), Listener{id, std::move(windowLabel), std::move(handler), once}});
  return id;
}

void HostListenerTable::unlisten(std::uint32_t id) { submit(PendingUnlisten{id}); }

void HostListenerTable::trigger(std::string event, std::optional<std::string> sourceLabel,
                                std::optional<std::string> payloadText) {
  submit(PendingTrigger{std::move(event), std::move(sourceLabel), std::move(payloadText)});
}

bool HostListenerTable::tryTake() {
  bool expected = false;
  return inUse_.compare_exchange_strong(expected, true);
}

std::optional<HostListenerTable::Pending> HostListenerTable::nextPending() {
  std::lock_guard lock(pendingMutex_);
  if (pending_.empty()) return std::nullopt;
  Pending next = std::move(pending_.front());
  pending_.pop_front();
  return next;
}

void HostListenerTable::submit(Pending operation) {
  {
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(std::move(operation));
  }
  // Whoever holds the table now will find the operation before letting go.
  if (tryTake()) carryOutAndRelease();
}

void HostListenerTable::carryOutAndRelease() {
  // The queue is emptied on every release, whether or not a trigger found a
  // listener: an operation queued behind a trigger that called nobody would
  // otherwise wait for the next one that does, perhaps forever.
  for (;;) {
    while (auto next = nextPending()) carryOut(*next);
    inUse_.store(false);
    // Someone may have queued after the last look and failed to take the
    // table while it was still held; they rely on this check.
    {
      std::lock_guard lock(pendingMutex_);
      if (pending_.empty()) return;
    }
    if (!tryTake()) return;
  }
}

void HostListenerTable::carryOut(Pending& operation) {
  if (auto* listen = std::get_if<PendingListen>(&operation)) {
    listeners_[listen->event].push_back(std::move(listen->listener));
  } else if (auto* unlisten = std::get_if<PendingUnlisten>(&operation)) {
    for (auto each = listeners_.begin(); each != listeners_.end(); ++each) {
      auto removed = std::erase_if(each->second, [&](const Listener& l) { return l.id == unlisten->id; });
      if (removed == 0) continue;
      if (each->second.empty()) listeners_.erase(each);
      return;
    }
  } else {
    runTrigger(std::get<PendingTrigger>(operation));
  }
}

void HostListenerTable::runTrigger(const PendingTrigger& trigger) {
  auto found = listeners_.find(trigger.event);
  if (found == listeners_.end()) return;
  // Handlers cannot change the table while it is held (their operations
  // queue), but once-listeners leave before their handler runs.
  std::vector<std::pair<std::uint32_t, Handler>> calls;
  for (const Listener& each : found->second) {
    if (!each.windowLabel || each.windowLabel == trigger.sourceLabel) calls.emplace_back(each.id, each.handler);
  }
  std::erase_if(found->second,
                [&](const Listener& l) { return l.once && (!l.windowLabel || l.windowLabel == trigger.sourceLabel); });
  if (found->second.empty()) listeners_.erase(found);
  for (const auto& [id, handler] : calls) handler(id, trigger.payloadText);
}

std::size_t HostListenerTable::size() {
  while (!tryTake()) std::this_thread::yield();
  std::size_t count = 0;
  for (const auto& [event, list] : listeners_) count += list.size();
  carryOutAndRelease();
  return count;
}

std::size_t HostListenerTable::pendingCount() {
  std::lock_guard lock(pendingMutex_);
  return pending_.size();
}

}  // namespace zelvor::bridge

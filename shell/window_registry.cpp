/*
 * Keeps the live windows in one vector under one mutex; lookups scan it by label and return shared
 * ownership, so a found window stays valid after its removal.
 */
#include "shell/window_registry.hpp"

#include <algorithm>

#include "shell/window.hpp"

namespace zelvor {

std::shared_ptr<Window> WindowRegistry::find(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = std::ranges::find_if(windows_, [&](const auto& w) { return w->label() == label; });
  return it == windows_.end() ? nullptr : *it;
}

bool WindowRegistry::contains(const std::string& label) const { return find(label) != nullptr; }

void WindowRegistry::add(std::shared_ptr<Window> window) {
  std::lock_guard lock(mutex_);
  windows_.push_back(std::move(window));
}

void WindowRegistry::remove(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
}

std::size_t WindowRegistry::size() const {
  std::lock_guard lock(mutex_);
  return windows_.size();
}

// The visitor must not call back into the registry: the mutex is not recursive and is already
// held.
void WindowRegistry::forEach(const std::function<bool(Window&)>& visit) const {
  std::lock_guard lock(mutex_);
  for (const auto& window : windows_)
    if (!visit(*window)) return;
}

// The copy keeps its windows alive and lets callers iterate without the lock.
std::vector<std::shared_ptr<Window>> WindowRegistry::snapshot() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

}  // namespace zelvor

// Label to live window, shared between the UI thread and background tasks.
// Emitting an event takes this lock first, then a window's own locks.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelvor {

class Window;

class WindowRegistry {
 public:
  [[nodiscard]] std::shared_ptr<Window> find(const std::string& label) const;
  [[nodiscard]] bool contains(const std::string& label) const;
  void add(std::shared_ptr<Window> window);
  void remove(const std::string& label);
  [[nodiscard]] std::size_t size() const;
  // Visits the windows in registration order while holding the lock.
  // Stops when `visit` returns false.
  void forEach(const std::function<bool(Window&)>& visit) const;
  [[nodiscard]] std::vector<std::shared_ptr<Window>> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Window>> windows_;
};

}  // namespace zelvor

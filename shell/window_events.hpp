// Native window notifications as the core sees them. The backend raises them
// on the UI thread; the core hands them to the window's listeners (the bridge
// forwards them to the page) and then to the loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "shell/app_definition.hpp"

namespace zelvor {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// One-shot veto of a close or exit request. Listeners run synchronously on
// the UI thread, so a flag is enough; once vetoed it stays vetoed.
class Veto {
 public:
  void veto() { vetoed_ = true; }
  [[nodiscard]] bool vetoed() const { return vetoed_; }

 private:
  bool vetoed_ = false;
};

namespace window_event {
struct Moved {
  PhysicalPosition position;
};
struct Resized {
  PhysicalSize size;
};
struct CloseRequested {
  std::shared_ptr<Veto> veto;
};
struct Destroyed {};
struct Focused {
  bool focused = false;
};
struct ScaleFactorChanged {
  double scaleFactor = 1.0;
  PhysicalSize size;
};
struct ThemeChanged {
  Theme theme = Theme::Light;
};
struct FileDropHovered {
  std::vector<std::string> paths;
  PhysicalPosition position;
};
struct FileDropped {
  std::vector<std::string> paths;
  PhysicalPosition position;
};
struct FileDropCancelled {};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::Moved, window_event::Resized, window_event::CloseRequested, window_event::Destroyed,
                 window_event::Focused, window_event::ScaleFactorChanged, window_event::ThemeChanged,
                 window_event::FileDropHovered, window_event::FileDropped, window_event::FileDropCancelled>;

}  // namespace zelvor

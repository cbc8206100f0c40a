// A native window for tests without a display: one 1440 x 900 decorated,
// resizable, visible window on no monitor. Tests override what they watch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/platform.hpp"

namespace zelvor::testing {

// Each getter answers with a constant and the class keeps no state of its own, so nothing done to
// the window changes what it reports. A test that needs a changing answer has to override that
// getter.
class FixedWindow : public NativeWindow {
 public:
  // At scale 1 physical and logical units are the same numbers.
  [[nodiscard]] double scaleFactor() const override { return 1.0; }
  [[nodiscard]] PhysicalPosition innerPosition() const override { return {}; }
  [[nodiscard]] PhysicalPosition outerPosition() const override { return {}; }
  [[nodiscard]] PhysicalSize innerSize() const override { return {1440, 900}; }
  // Equal to the inner size although the window counts as decorated: the frame has no thickness
  // here.
  [[nodiscard]] PhysicalSize outerSize() const override { return {1440, 900}; }
  [[nodiscard]] bool isFullscreen() const override { return false; }
  [[nodiscard]] bool isMinimized() const override { return false; }
  [[nodiscard]] bool isMaximized() const override { return false; }
  [[nodiscard]] bool isDecorated() const override { return true; }
  [[nodiscard]] bool isResizable() const override { return true; }
  [[nodiscard]] bool isVisible() const override { return true; }
  [[nodiscard]] std::string title() const override { return "test"; }
  [[nodiscard]] Theme theme() const override { return Theme::Light; }
  // The three monitor getters agree that there is none; overriding just one would describe a
  // desktop that contradicts itself.
  [[nodiscard]] std::optional<MonitorInfo> currentMonitor() const override { return std::nullopt; }
  [[nodiscard]] std::optional<MonitorInfo> primaryMonitor() const override { return std::nullopt; }
  [[nodiscard]] std::vector<MonitorInfo> availableMonitors() const override { return {}; }
};

}  // namespace zelvor::testing

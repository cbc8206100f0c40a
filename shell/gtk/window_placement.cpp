/*
 * Works out window positions, sizes and resize zones from plain numbers, without calling GTK.
 */
#include "shell/gtk/window_placement.hpp"

#include <cmath>

namespace zelvor::gtk {

PhysicalPosition centredClientOrigin(const PhysicalRect& monitor, PhysicalSize client) {
  // Signed 64-bit values let a client larger than its monitor give a negative offset: 1000 wide on
  // an 800 wide monitor at x 0 starts at -100.
  const std::int64_t width = static_cast<std::int64_t>(client.width);
  const std::int64_t height = static_cast<std::int64_t>(client.height);
  // C++ division truncates toward zero, like the Windows arithmetic this mirrors.
  return PhysicalPosition{static_cast<std::int32_t>(monitor.x + (monitor.width - width) / 2),
                          static_cast<std::int32_t>(monitor.y + (monitor.height - height) / 2)};
}

// Halves round away from zero, so 2.5 becomes 3.
int toLogicalUnits(double logical) { return static_cast<int>(std::lround(logical)); }

std::optional<ResizeEdge> resizeEdgeAt(int x, int y, int width, int height, int border) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const bool left = x < border, right = x >= width - border;
  const bool top = y < border, bottom = y >= height - border;
  // Corners come before edges because a corner point passes both edge tests: with border 5, (2, 3)
  // is NorthWest, not North.
  if (top && left) return ResizeEdge::NorthWest;
  if (top && right) return ResizeEdge::NorthEast;
  if (bottom && left) return ResizeEdge::SouthWest;
  if (bottom && right) return ResizeEdge::SouthEast;
  if (top) return ResizeEdge::North;
  if (bottom) return ResizeEdge::South;
  if (left) return ResizeEdge::West;
  if (right) return ResizeEdge::East;
  return std::nullopt;
}

}  // namespace zelvor::gtk

// Window geometry arithmetic that needs no display: centring on a monitor,
// the logical/physical conversion, and the resize edges of a frameless window.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/window_events.hpp"

namespace zelvor::gtk {

struct PhysicalRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Top-left corner that centres a client area on the full monitor rectangle
// (not the work area), with integer division as the Windows backend does.
// The frame is not counted, so the outer frame sits off-centre by its width
// and title bar.
[[nodiscard]] PhysicalPosition centredClientOrigin(const PhysicalRect& monitor, PhysicalSize client);

// Logical pixels (doubles in the definition) to GDK's whole logical units.
[[nodiscard]] int toLogicalUnits(double logical);

// The eight resize zones of a frameless window, as GDK numbers its edges.
enum class ResizeEdge { NorthWest, North, NorthEast, West, East, SouthWest, South, SouthEast };

// Which zone the point (window coordinates) is in, with `border` wide zones;
// none inside the client zone or outside the window.
[[nodiscard]] std::optional<ResizeEdge> resizeEdgeAt(int x, int y, int width, int height, int border);

}  // namespace zelvor::gtk

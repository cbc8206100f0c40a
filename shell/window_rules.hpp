// The window rules every backend follows, as portable code: the label rule,
// the icon check, centring on a monitor, the resize edges of a frameless
// window and the system theme rule. A backend supplies only the native calls
// and the facts they read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_definition.hpp"
#include "shell/error.hpp"
#include "shell/window_events.hpp"

namespace zelvor {

// Label rule: every character a Unicode letter or digit, or one of - / : _
[[nodiscard]] bool isValidLabel(const std::string& label);
// The rule's text for a name held to it ("Window label", "Event name").
std::string labelRuleText(std::string_view subject);

// An icon whose RGBA data holds exactly width x height pixels, none of them zero.
Result<void> checkIcon(const RgbaImage& icon);

struct PhysicalRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Top-left corner that centres a client area on the full monitor rectangle
// (not the work area), with integer division truncating toward zero. The
// frame is not counted, so the outer frame sits off-centre by its width and
// title bar.
[[nodiscard]] PhysicalPosition centredClientOrigin(const PhysicalRect& monitor, PhysicalSize client);

// Logical pixels (doubles in the definition) to whole logical units, for
// toolkits that size and place windows in whole logical pixels.
[[nodiscard]] int toLogicalUnits(double logical);

// The eight resize zones of a frameless window.
enum class ResizeEdge { NorthWest, North, NorthEast, West, East, SouthWest, South, SouthEast };

// Which zone the point (window coordinates) is in, with `border` wide zones;
// none inside the client zone or outside the window.
[[nodiscard]] std::optional<ResizeEdge> resizeEdgeAt(int x, int y, int width, int height, int border);

// The theme of a window without one of its own: dark when the system's
// setting for apps is dark and high contrast is off, light otherwise.
[[nodiscard]] Theme systemTheme(bool appsPreferDark, bool highContrast);

}  // namespace zelvor

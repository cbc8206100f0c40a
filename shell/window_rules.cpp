/*
 * Holds checks and arithmetic whose results depend only on their arguments; the one shared object
 * is the compiled label pattern, built on first use and kept for the process.
 */
#include "shell/window_rules.hpp"

#include <cmath>

#include "shell/unicode_regex.hpp"

namespace zelvor {
namespace {

const UnicodeRegex& labelPattern() {
  // \p{Alphabetic} and \p{N}: letters and digits of any script.
  static const UnicodeRegex pattern = *UnicodeRegex::compile(R"(\A[\p{Alphabetic}\p{N}/:_-]*\z)");
  return pattern;
}

}  // namespace

// An empty label matches too, since the pattern repeats zero or more times; \A and \z make it
// cover the whole text.
bool isValidLabel(const std::string& label) { return labelPattern().search(label); }

std::string labelRuleText(std::string_view subject) {
  return std::string(subject) + " must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
}

Result<void> checkIcon(const RgbaImage& icon) {
  // Widening to size_t before multiplying keeps large sides from wrapping in 32 bits on 64-bit
  // builds. A 32 x 32 icon needs 4096 bytes.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return fail("invalid icon: the RGBA data must hold exactly width x height pixels of 4 bytes each");
  return {};
}

PhysicalPosition centredClientOrigin(const PhysicalRect& monitor, PhysicalSize client) {
  // Signed 64-bit values let the difference go negative: a client 2000 wide on a monitor 1920 wide
  // starts 40 pixels left of it.
  const std::int64_t width = static_cast<std::int64_t>(client.width);
  const std::int64_t height = static_cast<std::int64_t>(client.height);
  // C++ division truncates toward zero, as the Windows arithmetic does.
  return PhysicalPosition{static_cast<std::int32_t>(monitor.x + (monitor.width - width) / 2),
                          static_cast<std::int32_t>(monitor.y + (monitor.height - height) / 2)};
}

int toLogicalUnits(double logical) { return static_cast<int>(std::lround(logical)); }

std::optional<ResizeEdge> resizeEdgeAt(int x, int y, int width, int height, int border) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const bool left = x < border, right = x >= width - border;
  const bool top = y < border, bottom = y >= height - border;
  // Corners are tested before edges, and top and left win where zones overlap. With width 800 and
  // border 8, x from 0 to 7 is left and 792 to 799 is right.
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

Theme systemTheme(bool appsPreferDark, bool highContrast) {
  return appsPreferDark && !highContrast ? Theme::Dark : Theme::Light;
}

}  // namespace zelvor

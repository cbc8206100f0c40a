/*
 * Turns the separately optional numbers of a window definition into whole sizes and positions, so
 * a caller gets both values or nothing.
 */
#include "shell/app_definition.hpp"

namespace zelvor {
namespace {

template <typename T, typename Make>
auto pairOf(const std::optional<double>& a, const std::optional<double>& b, Make make) -> std::optional<T> {
  // A lone value is dropped: minWidth 400 without minHeight gives no minimum size at all.
  if (!a || !b) return std::nullopt;
  return make(*a, *b);
}

}  // namespace

std::optional<LogicalSize> WindowDefinition::minSize() const {
  return pairOf<LogicalSize>(minWidth, minHeight, [](double w, double h) { return LogicalSize{w, h}; });
}

std::optional<LogicalSize> WindowDefinition::maxSize() const {
  return pairOf<LogicalSize>(maxWidth, maxHeight, [](double w, double h) { return LogicalSize{w, h}; });
}

std::optional<LogicalPosition> WindowDefinition::position() const {
  return pairOf<LogicalPosition>(x, y, [](double px, double py) { return LogicalPosition{px, py}; });
}

}  // namespace zelvor

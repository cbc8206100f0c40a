// The JSON shapes of window facts as the page reads them: positions and sizes
// in physical pixels, monitors with their keys in a fixed order.
#pragma once

#include "bridge/json_values.hpp"
#include "shell/platform.hpp"

namespace zelvor::bridge {

Json positionJson(const PhysicalPosition& position);  // {x, y}
Json sizeJson(const PhysicalSize& size);              // {width, height}
Json monitorJson(const MonitorInfo& monitor);         // {name, size, position, scaleFactor}

}  // namespace zelvor::bridge

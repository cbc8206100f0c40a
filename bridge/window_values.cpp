/*
 * Turns native geometry into JSON objects, with the monitor shape built from the size and position
 * helpers.
 */
#include "bridge/window_values.hpp"

namespace zelvor::bridge {

Json positionJson(const PhysicalPosition& position) { return Json{{"x", position.x}, {"y", position.y}}; }

Json sizeJson(const PhysicalSize& size) { return Json{{"width", size.width}, {"height", size.height}}; }

Json monitorJson(const MonitorInfo& monitor) {
  Json out = Json::object();
  // A nameless monitor keeps the key, with null as its value.
  out["name"] = monitor.name ? Json(*monitor.name) : Json(nullptr);
  out["size"] = sizeJson(monitor.size);
  out["position"] = positionJson(monitor.position);
  out["scaleFactor"] = monitor.scaleFactor;
  return out;
}

}  // namespace zelvor::bridge

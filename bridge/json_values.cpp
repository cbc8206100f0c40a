/*
 * Turns JSON values and plain text into compact JSON text, either reporting or replacing bytes
 * that are not UTF-8.
 */
#include "bridge/json_values.hpp"

namespace zelvor::bridge {

Result<std::string> compactJson(const Json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::type_error& e) {
    return fail(e.what());
  }
}

std::string jsonStringLiteral(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zelvor::bridge

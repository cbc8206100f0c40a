// How the JSON readers of the bridge and the updater name a value they did
// not expect: "integer `5`", "string \"x\"", "null", "map", "sequence",
// "boolean `true`", "floating point `1.5`".
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zelvor::text {

std::string describeString(std::string_view text);
std::string describeFloat(double value);

template <typename BasicJson>
std::string describeFound(const BasicJson& value) {
  using Type = typename BasicJson::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return value.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer: return "integer `" + std::to_string(value.template get<std::int64_t>()) + "`";
    case Type::number_unsigned: return "integer `" + std::to_string(value.template get<std::uint64_t>()) + "`";
    case Type::number_float: return describeFloat(value.template get<double>());
    case Type::string: return describeString(value.template get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::discarded: break;
  }
  return "value";
}

// "invalid type: {found}, expected {wanted}"
template <typename BasicJson>
std::string invalidType(const BasicJson& found, std::string_view wanted) {
  return "invalid type: " + describeFound(found) + ", expected " + std::string(wanted);
}

}  // namespace zelvor::text

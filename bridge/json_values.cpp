#include "bridge/json_values.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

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

std::string describeString(std::string_view text) {
  // The reader quotes the text the way a debug print would: escapes for
  // quotes, backslashes and control characters, everything else as is.
  std::string out = "string \"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          std::array<char, 16> escaped{};
          std::snprintf(escaped.data(), escaped.size(), "\\u{%x}", static_cast<unsigned>(byte));
          out += escaped.data();
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string describeFloat(double value) {
  std::string text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-inf" : "inf";
  } else {
    // Fixed notation, shortest round trip, always with a decimal point.
    std::array<char, 400> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    text.assign(buffer.data(), ec == std::errc{} ? end : buffer.data());
    if (text.find('.') == std::string::npos) text += ".0";
  }
  return "floating point `" + text + "`";
}

std::string describeFound(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return describeFloat(value.get<double>());
    case Json::value_t::string: return describeString(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "value";
}

std::string invalidType(const Json& found, std::string_view wanted) {
  return "invalid type: " + describeFound(found) + ", expected " + std::string(wanted);
}

}  // namespace zelvor::bridge

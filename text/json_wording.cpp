#include "text/json_wording.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zelvor::text {

std::string describeString(std::string_view text) {
  // Quoted the way a debug print would: escapes for quotes, backslashes and
  // control characters, everything else as is.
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

}  // namespace zelvor::text

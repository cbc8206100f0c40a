// JSON as the bridge uses it: ordered objects (the page's key order survives
// from page to page), compact text, and the reader's wording for values of
// the wrong kind.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/error.hpp"

namespace zelvor::bridge {

using Json = nlohmann::ordered_json;

// Compact UTF-8 JSON text; fails (with the encoder's message) on text that is not UTF-8.
Result<std::string> compactJson(const Json& value);

// A JSON string literal that is also a safe JavaScript string literal.
// Bytes that are not UTF-8 become U+FFFD.
std::string jsonStringLiteral(std::string_view text);

// How the reader names a value it did not expect: "integer `5`",
// "string \"x\"", "null", "map", "sequence", "boolean `true`",
// "floating point `1.5`".
std::string describeFound(const Json& value);
std::string describeString(std::string_view text);
std::string describeFloat(double value);

// "invalid type: {found}, expected {wanted}"
std::string invalidType(const Json& found, std::string_view wanted);

}  // namespace zelvor::bridge

// JSON as the bridge uses it: ordered objects (the page's key order survives
// from page to page), compact text, and the reader's wording for values of
// the wrong kind.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/error.hpp"
#include "text/json_wording.hpp"

namespace zelvor::bridge {

using Json = nlohmann::ordered_json;

// Compact UTF-8 JSON text; fails (with the encoder's message) on text that is not UTF-8.
Result<std::string> compactJson(const Json& value);

// A JSON string literal that is also a safe JavaScript string literal.
// Bytes that are not UTF-8 become U+FFFD.
std::string jsonStringLiteral(std::string_view text);

// The reader's wording for values it did not expect, shared with the updater.
using text::describeFloat;
using text::describeFound;
using text::describeString;
using text::invalidType;

}  // namespace zelvor::bridge

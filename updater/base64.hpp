// Standard-alphabet base64 with canonical "=" padding, as the update server
// writes signatures and the build writes the public key. Fault descriptions
// follow the wording that reaches the page after "Signature decoding error: ".
#pragma once

#include <string>
#include <string_view>

#include "shell/error.hpp"

namespace zelvor::updater {

// Strict: no whitespace, no missing or extra padding, no set trailing bits.
// Faults: "Invalid byte {b}, offset {o}.", "Invalid padding",
// "Invalid input length.", "Invalid last symbol {b}, offset {o}." (decimal).
Result<std::string> decodeBase64(std::string_view text);

std::string encodeBase64(std::string_view bytes);

}  // namespace zelvor::updater

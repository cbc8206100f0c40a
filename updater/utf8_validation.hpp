// Strict UTF-8 validation: shortest forms only, no surrogates, nothing past
// U+10FFFF. Used for decoded signature texts, archive entry names and
// environment values that become program paths.
#pragma once

#include <string_view>

namespace zelvor::updater {

bool isValidUtf8(std::string_view bytes);

}  // namespace zelvor::updater

// The page API reference (docs/page-api.md), written from the bridge's own
// tables: the module table with its commands and refusals, the absent
// modules, the application's commands and the host's events. What a table
// cannot say (what an answered command resolves to, which page function
// sends it) is noted here beside it; a command without a note, or a note
// for a command no table has, is a fault, so the page follows every change.
#pragma once

#include <string>

#include "shell/error.hpp"

namespace zelvor::bridge {

// The whole page, or the first command a note is missing for or names wrongly.
Result<std::string> pageApiReference();

}  // namespace zelvor::bridge

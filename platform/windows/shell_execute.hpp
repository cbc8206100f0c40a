// Handing addresses and programs to the Windows shell (ShellExecuteW "open"):
// the default handler of an address's scheme, or a program by the full path
// its name is found at (program_search.hpp: App Paths included, where a
// browser is usually registered, and never the current folder).
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "shell/os_error.hpp"

namespace zelvor::windows {

// Any thread. Opens `uri` with its scheme's default handler, passed in
// double quotes (it holds none itself); returns once the shell has accepted it.
std::expected<void, OsError> shellExecuteOpen(const std::string& uri);

// Any thread. Starts `program` (a name, found as findProgramForUser finds
// it, or an absolute path) with `args`, each passed as one quoted argument;
// returns at once. A name found nowhere fails with the system's "file not
// found" and its code, and nothing is started.
std::expected<void, OsError> shellExecuteProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace zelvor::windows

// Handing addresses and programs to the Windows shell (ShellExecuteW "open"):
// the default handler of an address's scheme, or a program the shell finds
// by name, App Paths included (a browser is usually registered there, not on
// the search path).
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "shell/os_error.hpp"

namespace zelvor::windows {

// Any thread. Opens `uri` with its scheme's default handler, passed in
// double quotes (it holds none itself); returns once the shell has accepted it.
std::expected<void, OsError> shellExecuteOpen(const std::string& uri);

// Any thread. Starts `program` (a name the shell looks up, or a path) with
// `args`, each passed as one quoted argument; returns at once.
std::expected<void, OsError> shellExecuteProgram(const std::string& program, const std::vector<std::string>& args);

// `argument` in double quotes, so that the program's CommandLineToArgvW gets
// it back exactly: quotes escaped, and the backslashes before a quote or
// before the closing quote doubled.
std::string alwaysQuoted(const std::string& argument);

}  // namespace zelvor::windows

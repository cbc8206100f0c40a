// The Windows convention for turning an argument vector into one command-line
// text, kept as a pure function so the Windows backend and the release-check
// tool share it and it can be checked on any platform.
#pragma once

#include <string>
#include <vector>

namespace zelvor::text {

// Arguments joined by spaces; an empty argument or one holding a space or tab
// is enclosed in double quotes; a double quote becomes \" and the backslashes
// right before it, or before a closing quote, are doubled.
std::string windowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace zelvor::text

// The Windows convention for turning an argument vector into one command-line
// text, kept as a pure function so the Windows backend and the release-check
// tool share it and it can be checked on any platform.
#pragma once

#include <string>
#include <vector>

namespace zelvor::text {

enum class Quoting {
  WhereNeeded,  // an empty argument or one holding a space or tab
  // Every argument: what ShellExecute starts may read its parameters with
  // another parser than the program's (a batch file's interpreter); a quoted
  // word stays whole there too.
  Always,
};

// Arguments joined by spaces, each enclosed in double quotes as `quoting`
// says; a double quote becomes \" and the backslashes right before it, or
// before a closing quote, are doubled. CommandLineToArgvW gives the vector back.
std::string windowsCommandLine(const std::vector<std::string>& arguments, Quoting quoting = Quoting::WhereNeeded);

}  // namespace zelvor::text

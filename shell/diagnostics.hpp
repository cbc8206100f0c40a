// The client's one diagnostics output: lines a person may read when something
// gave up (a start-up failure, an installer that would not start). A windowed
// program has no console, so each backend says where they go (standard error
// on POSIX; the Windows backend adds the debugger output).
#pragma once

#include <string_view>

namespace zelvor {

// Any thread. Writes `line` and a line break, and flushes.
void writeDiagnostic(std::string_view line);

}  // namespace zelvor

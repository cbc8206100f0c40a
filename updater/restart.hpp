// Starting the application again after an installation that needed no
// installer: the running executable, with this process's own arguments.
#pragma once

#include <string>
#include <vector>

#include "shell/error.hpp"

namespace zelvor::updater {

// Any thread. Starts `executable` with `arguments` (without the program
// name), not waited for, then ends this process at once with status 0.
// When the executable's path is unknown nothing is started and the process
// ends all the same. Returns only when the new process could not be started,
// after "application failed to start: <reason>" on stderr.
void restartApplication(const Result<std::string>& executable, const std::vector<std::string>& arguments);

// The same for this process: the running executable as the system names it, and
// the arguments it was started with.
void restartApplication();

}  // namespace zelvor::updater

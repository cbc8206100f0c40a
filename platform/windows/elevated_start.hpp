// Starting an update installer on Windows: CreateProcessW first; when the
// system answers ERROR_ELEVATION_REQUIRED (740) (the installer's manifest asks for
// administrator rights and this process has none), ShellExecuteExW with the
// "runas" verb, which shows the elevation prompt. The two system calls are
// steps a test can replace: Wine ignores elevation, so the 740 answer can
// only be seen through this seam there.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "shell/os_error.hpp"

namespace zelvor::windows {

struct InstallerStartSteps {
  // Starts `program` (a path) with `commandLine` (argument 0 included), not
  // waited for; the system's code on failure.
  std::function<std::expected<void, OsError>(const std::wstring& program, std::wstring commandLine)> createProcess;
  // ShellExecuteExW "runas" of `program` with `parameters` (argument 0 left
  // out; empty for none); the system's code on failure, ERROR_CANCELLED when
  // the user declines the prompt.
  std::function<std::expected<void, OsError>(const std::wstring& program, const std::wstring& parameters)>
      startElevated;
};

// The real CreateProcessW and ShellExecuteExW.
InstallerStartSteps systemInstallerStartSteps();

// Runs on the calling thread (a task-runner worker for the updater). Fails
// with the plain start's message, or, after a 740, with
// "the installer needs elevation: " and the elevated start's message.
Result<void> startInstallerWith(const InstallerStartSteps& steps, const std::string& program,
                                const std::vector<std::string>& args);

}  // namespace zelvor::windows

// The process seam: starting other programs, ending this one at once, and the
// few facts of the running process the updater needs. Programs are always
// started from an argument vector; no command interpreter sits in between.
// Implemented per platform (platform/posix/ here).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "shell/os_error.hpp"

namespace zelvor::process {

// A program named without a folder is looked up through the search path.
// The new process is not waited for and inherits the standard streams.
Result<void> startDetached(const std::string& program, const std::vector<std::string>& args);

// Starts a program for the user (a browser, say) and leaves it running: a
// name without a folder is looked up through the search path, its standard
// input is empty, and it is reaped when it ends so no zombie stays behind.
// Fails with the system's message and errno when it cannot be started.
std::expected<void, OsError> launchProgram(const std::string& program, const std::vector<std::string>& args);

struct CompletedProcess {
  int exitCode = 0;  // 128 + signal number when the program was killed
  bool exitedNormally = false;
  std::string standardOutput;
  std::string standardError;

  [[nodiscard]] bool success() const { return exitedNormally && exitCode == 0; }
};

// Blocks the calling thread until the program ends; its output is captured,
// never shown, and its standard input is empty.
Result<CompletedProcess> runAndWait(const std::string& program, const std::vector<std::string>& args);

// Flushes the C streams and ends the process without running destructors,
// exit handlers or the windowing toolkit's shutdown.
[[noreturn]] void exitProcessNow(int code);

// The running executable's absolute path.
Result<std::string> currentExecutablePath();

// The arguments this process was started with, without the program name.
Result<std::vector<std::string>> currentArguments();

// The folder the system names for temporary files, made absolute against the
// current folder when it is relative.
Result<std::string> temporaryFolder();

// Raw environment value, if set; bytes as the system holds them.
std::optional<std::string> environmentValue(const std::string& name);

}  // namespace zelvor::process

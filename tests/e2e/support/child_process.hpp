// A child process for the end-to-end tests: spawned with its own environment,
// stdin kept open for commands, stdout and stderr collected line by line so a
// test can wait for a line to appear. Killed by its pid when dropped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelvor::e2e {

using namespace std::chrono_literals;

// A guard against a hung peer, never a measure of speed.
inline constexpr auto kPatience = 60s;

class ChildProcess {
 public:
  // `env` entries are added to (or replace) this process's environment.
  ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }

  void send(const std::string& line);
  // The signal that ends the process when the object goes (SIGKILL unless
  // set; an X server wants SIGTERM so that it removes its lock file).
  void setStopSignal(int signal) { stopSignal_ = signal; }

  // The first stdout line (from `from` on) that starts with `prefix`, waiting
  // for it; none when the process ends or patience runs out first.
  std::optional<std::string> waitForLine(const std::string& prefix, std::size_t from = 0,
                                         std::chrono::milliseconds patience = kPatience);
  std::optional<std::string> waitForLineContaining(const std::string& fragment,
                                                   std::chrono::milliseconds patience = kPatience);
  std::optional<std::string> waitForStderr(const std::string& fragment, std::chrono::milliseconds patience = kPatience);

  // The exit status once the process has ended and its output is read to the
  // end, waiting for both.
  std::optional<int> waitForExit(std::chrono::milliseconds patience = kPatience);

  // When the first stdout line (from `from` on) containing `fragment` arrived, if one has.
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> arrivalOf(const std::string& fragment,
                                                                               std::size_t from = 0) const;

  [[nodiscard]] std::vector<std::string> lines() const;
  [[nodiscard]] std::size_t lineCount() const;
  [[nodiscard]] std::string stderrText() const;
  // Every stdout line starting with `prefix`.
  [[nodiscard]] std::vector<std::string> linesStartingWith(const std::string& prefix) const;

 private:
  void readLoop(int fd, bool isStdout);

  pid_t pid_ = -1;
  int stopSignal_ = 9;  // SIGKILL
  int stdin_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;  // one per line
  std::string stderr_;
  bool stdoutClosed_ = false;
  bool stderrClosed_ = false;
  std::optional<int> status_;
  std::thread outReader_, errReader_, reaper_;
};

// Fails (CI=true) or skips the test when there is no X display.
#define ZELVOR_REQUIRE_DISPLAY()                                                                  \
  do {                                                                                            \
    if (!::zelvor::e2e::haveDisplay()) {                                                          \
      if (::zelvor::e2e::inCi()) FAIL() << "CI runs need DISPLAY (an Xvfb) for the window tests"; \
      GTEST_SKIP() << "no DISPLAY: the window tests need an X server (run under Xvfb)";           \
    }                                                                                             \
  } while (0)

bool haveDisplay();
bool inCi();

// For the benches, run without a display: a private Xvfb (stopped with the
// object) and its display name, ":N"; nothing when it cannot start.
struct PrivateDisplay {
  std::unique_ptr<ChildProcess> server;
  std::string name;
};
std::optional<PrivateDisplay> startPrivateDisplay();

// For the benches: the display DISPLAY names, or else a private Xvfb, whose
// name goes into `env` and which `keep` holds for as long as it is needed.
// False, with the reason on stderr, when there is neither.
bool provideDisplay(std::map<std::string, std::string>& env, std::optional<PrivateDisplay>& keep);

// A fresh folder under the temporary folder, removed with the object.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem);
  ~TempFolder();
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs a tool to its end (xdotool, xprop, ...) and returns its stdout.
std::string runTool(const std::vector<std::string>& argv, int* status = nullptr,
                    std::map<std::string, std::string> env = {});

}  // namespace zelvor::e2e

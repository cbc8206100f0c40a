/*
 * Starts a child process with its three standard streams on pipes and lets tests wait for what it
 * prints and how it ends. Two reader threads and a reaper thread fill the shared output,
 * end-of-stream flags and exit status under one mutex, then signal one condition variable on which
 * the waiting calls sleep. Waits end early once the stream they watch is closed. Displays,
 * temporary folders and one-shot tools for the tests are provided on top of this.
 */
#include "e2e/support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace zelvor::e2e {

ChildProcess::ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> env) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's ends out of this child and of others started later; a stray
  // copy of a write end would hold back end-of-file. The copies made by dup2 lose the flag, so 0,
  // 1 and 2 stay open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    // Splits at the first '=', so "A=b=c" gives A the value "b=c".
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> envText;
  for (auto& [k, v] : merged) envText.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // These pointers lead into envText and argv, so neither may change until the spawn is done.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends, or its readers would never see end-of-file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // posix_spawnp returns the error number itself. No thread runs yet, so throwing here only needs
  // the remaining pipe ends closed.
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  stdin_ = in[1];
  // Each reader takes over its descriptor and closes it when the stream ends.
  outReader_ = std::thread([this, fd = out[0]] { readLoop(fd, true); });
  errReader_ = std::thread([this, fd = err[0]] { readLoop(fd, false); });
  reaper_ = std::thread([this] {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    // A death by signal becomes 128 plus its number, as in a shell: signal 9 gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    changed_.notify_all();
  });
}

ChildProcess::~ChildProcess() {
  {
    std::lock_guard lock(mutex_);
    // Only a child without a recorded status is signalled. The joins below then wait for its end
    // and for both streams to run dry.
    if (!status_) kill(pid_, stopSignal_);
  }
  if (stdin_ >= 0) close(stdin_);
  reaper_.join();
  outReader_.join();
  errReader_.join();
}

void ChildProcess::readLoop(int fd, bool isStdout) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Locked only after read() returns, so a silent child does not block the waiting calls.
    std::lock_guard lock(mutex_);
    if (!isStdout) {
      stderr_.append(buffer, static_cast<std::size_t>(n));
    } else {
      pending.append(buffer, static_cast<std::size_t>(n));
      // A read may end in mid-line: "ab\ncd" stores "ab" and keeps "cd" for the next round.
      for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
        lines_.push_back(pending.substr(0, nl));
        // Grows in step with lines_, so that one index serves both.
        arrivals_.push_back(std::chrono::steady_clock::now());
        pending.erase(0, nl + 1);
      }
    }
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard lock(mutex_);
  if (isStdout) {
    // A last line without a newline still counts.
    if (!pending.empty()) {
      lines_.push_back(pending);
      arrivals_.push_back(std::chrono::steady_clock::now());
    }
    stdoutClosed_ = true;
  } else {
    stderrClosed_ = true;
  }
  changed_.notify_all();
}

void ChildProcess::send(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(stdin_, text.data() + done, text.size() - done);
    if (n <= 0) return;  // the child is gone; the test's next wait will say so
    done += static_cast<std::size_t>(n);
  }
}

// Lines already received from index `from` on count too, so a test that wants only new ones passes
// a lineCount() taken before its send.
std::optional<std::string> ChildProcess::waitForLine(const std::string& prefix, std::size_t from,
                                                     std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  changed_.wait_for(lock, patience, [&] {
    for (std::size_t i = from; i < lines_.size(); ++i)
      if (lines_[i].starts_with(prefix)) {
        found = lines_[i];
        return true;
      }
    return stdoutClosed_;
  });
  return found;
}

// Searches from the first line each time, so an old match is returned at once.
std::optional<std::string> ChildProcess::waitForLineContaining(const std::string& fragment,
                                                               std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  changed_.wait_for(lock, patience, [&] {
    for (const auto& line : lines_)
      if (line.find(fragment) != std::string::npos) {
        found = line;
        return true;
      }
    return stdoutClosed_;
  });
  return found;
}

std::optional<std::string> ChildProcess::waitForStderr(const std::string& fragment,
                                                       std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  // Until the stream's end, not the process's: the reaper can see the exit
  // before the reader has taken the last bytes out of the pipe.
  if (changed_.wait_for(lock, patience, [&] { return stderr_.find(fragment) != std::string::npos || stderrClosed_; }) &&
      stderr_.find(fragment) != std::string::npos)
    return stderr_;
  return std::nullopt;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  // An exit counts once both streams are read to their end too, so that a
  // test may look at all the output after it: the status alone can arrive
  // while the last lines are still in the pipes.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // When patience runs out first, the status is returned as it stands, which is empty for a child
  // still running.
  changed_.wait_until(lock, deadline, [&] { return status_ && stdoutClosed_ && stderrClosed_; });
  return status_;
}

// Does not wait; call it after a wait has seen the line.
std::optional<std::chrono::steady_clock::time_point> ChildProcess::arrivalOf(const std::string& fragment,
                                                                             std::size_t from) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = from; i < lines_.size(); ++i)
    if (lines_[i].find(fragment) != std::string::npos) return arrivals_[i];
  return std::nullopt;
}

// A copy, because the reader may append while the caller iterates.
std::vector<std::string> ChildProcess::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t ChildProcess::lineCount() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::string ChildProcess::stderrText() const {
  std::lock_guard lock(mutex_);
  return stderr_;
}

std::vector<std::string> ChildProcess::linesStartingWith(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.starts_with(prefix)) out.push_back(l);
  return out;
}

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

std::optional<PrivateDisplay> startPrivateDisplay() {
  // With -displayfd 1 the server picks a free display and prints its number on standard output
  // once it is ready, so the first line, matched by the empty prefix, is both name and start
  // signal: "3" becomes ":3".
  auto server = std::make_unique<ChildProcess>(std::vector<std::string>{
      "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
  // SIGTERM lets the server remove its lock and socket, which a hard kill would leave behind.
  server->setStopSignal(15);
  auto number = server->waitForLine("");
  if (!number) return std::nullopt;
  return PrivateDisplay{std::move(server), ":" + *number};
}

// `keep` owns the server, so it must outlive every process started with `env`. With a display
// already present, both are left untouched.
bool provideDisplay(std::map<std::string, std::string>& env, std::optional<PrivateDisplay>& keep) {
  if (haveDisplay()) return true;
  keep = startPrivateDisplay();
  if (!keep) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    return false;
  }
  env["DISPLAY"] = keep->name;
  return true;
}

bool inCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

TempFolder::TempFolder(const std::string& stem) {
  // mkdtemp needs the six X's and overwrites them in place, so the pattern holds the real path
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string runTool(const std::vector<std::string>& argv, int* status, std::map<std::string, std::string> env) {
  ChildProcess tool(argv, std::move(env));
  auto code = tool.waitForExit();
  // -1 stands for a tool still running when patience ended; the destructor then stops it.
  if (status != nullptr) *status = code.value_or(-1);
  (void)tool.waitForLine("\x01");  // returns at the end of its output
  std::string out;
  // Every line gets a newline, even a last one that came without; standard error is not included.
  for (const auto& line : tool.lines()) out += line + "\n";
  return out;
}

}  // namespace zelvor::e2e

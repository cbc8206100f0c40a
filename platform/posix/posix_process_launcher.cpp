// POSIX side of the process seam: posix_spawnp with an argument vector (the
// search path applies to names without a slash), pipes read with poll so a
// chatty child can never block on a full pipe, and _Exit for the immediate end.
// The running process's own facts are the system's (platform/linux/).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/posix/fd.hpp"
#include "shell/process_launcher.hpp"

extern char** environ;

namespace zelvor::process {
namespace {

using posix::Fd;
using posix::systemText;

// posix_spawn wants mutable char* arguments; the strings outlive the call.
std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) {
      posix_spawn_file_actions_destroy(&actions_);
    }
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

Result<std::array<Fd, 2>> makePipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    return fail(systemText(errno));
  }
  return std::array<Fd, 2>{Fd(ends[0]), Fd(ends[1])};
}

// Reads both pipes until both reach end of file.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{pollfd{outFd, POLLIN, 0}, pollfd{errFd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  int open = 2;
  std::array<char, 16384> buffer{};
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

Result<void> startDetached(const std::string& program, const std::vector<std::string>& args) {
  auto argv = argumentVector(program, args);
  pid_t pid = 0;
  // The child is not reaped here: every caller ends this process right after,
  // and the system adopts the child then.
  const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    return fail(systemText(rc));
  }
  return {};
}

std::expected<void, OsError> launchProgram(const std::string& program, const std::vector<std::string>& args) {
  FileActions actions;
  if (!actions.ok() || posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0) {
    return std::unexpected(OsError{systemText(ENOMEM), ENOMEM});
  }
  auto argv = argumentVector(program, args);
  pid_t pid = 0;
  // glibc's posix_spawnp reports a failed exec (a program missing from the
  // search path, say) as its own result, with the exec's errno.
  const int rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (rc != 0) {
    return std::unexpected(OsError{systemText(rc), rc});
  }
  // The client lives on after the launch, so the program is reaped when it
  // ends; a thread per running program, blocked in waitpid, costs nothing else.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

void exitProcessNow(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

Result<CompletedProcess> runAndWait(const std::string& program, const std::vector<std::string>& args) {
  auto outPipe = makePipe();
  if (!outPipe) {
    return std::unexpected(outPipe.error());
  }
  auto errPipe = makePipe();
  if (!errPipe) {
    return std::unexpected(errPipe.error());
  }
  FileActions actions;
  if (!actions.ok()) {
    return fail("cannot prepare the child's standard streams");
  }
  auto& [outRead, outWrite] = *outPipe;
  auto& [errRead, errWrite] = *errPipe;
  if (posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_adddup2(actions.get(), outWrite.get(), STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_adddup2(actions.get(), errWrite.get(), STDERR_FILENO) != 0) {
    return fail("cannot prepare the child's standard streams");
  }

  auto argv = argumentVector(program, args);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  outWrite.reset();
  errWrite.reset();
  if (rc != 0) {
    return fail(systemText(rc));
  }

  CompletedProcess completed;
  drain(outRead.get(), errRead.get(), completed.standardOutput, completed.standardError);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return fail(systemText(errno));
    }
  }
  if (WIFEXITED(status)) {
    completed.exitedNormally = true;
    completed.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    completed.exitCode = 128 + WTERMSIG(status);
  }
  return completed;
}

Result<std::string> temporaryFolder() {
  const char* value = std::getenv("TMPDIR");
  std::filesystem::path folder = (value != nullptr && *value != '\0') ? value : "/tmp";
  if (folder.is_relative()) {
    std::error_code ec;
    auto current = std::filesystem::current_path(ec);
    if (ec) {
      return fail(ec.message());
    }
    folder = current / folder;
  }
  return folder.string();
}

std::optional<std::string> environmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace zelvor::process

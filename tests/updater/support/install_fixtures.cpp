/*
 * Runs external tools and child processes for tests and hands back their results as strings or
 * exit data. The tools go through runTool and leave their output in files, which are read whole
 * before the TempDir holding them is removed. The key pairs are the exception: they stay in one
 * static folder until the program ends, because sign needs the secret key file again. Both child
 * runners send stderr to a file and read it after waitpid, so a child with much output cannot
 * block on a full pipe.
 */
#include "updater/support/install_fixtures.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "updater/base64.hpp"
#include "updater/support/https_test_server.hpp"

extern char** environ;

namespace zelvor::test {

// A tool that cannot start and one that exits non-zero both record a failure, but neither stops
// the caller. The caller goes on, and reading output that was not made gives an empty string.
process::CompletedProcess runTool(const std::string& program, const std::vector<std::string>& args) {
  auto completed = process::runAndWait(program, args);
  EXPECT_TRUE(completed.has_value()) << program << ": " << (completed ? "" : completed.error().text);
  if (!completed) {
    return {};
  }
  EXPECT_TRUE(completed->success()) << program << " exited " << completed->exitCode << ": " << completed->standardError;
  return *completed;
}

MinisignKey MinisignKey::generate(const std::filesystem::path& folder) {
  MinisignKey key;
  key.folder = folder;
  std::filesystem::create_directories(folder);
  // -W leaves the secret key without a password, so that sign can run unattended; -f lets an
  // existing pair be replaced.
  runTool("minisign", {"-G", "-W", "-f", "-p", (folder / "key.pub").string(), "-s", (folder / "key.sec").string()});
  key.publicKeyFile = readWholeFile(folder / "key.pub");
  // The whole text of the file is encoded, its comment line included, not just the key line.
  key.publicKeyBase64 = updater::encodeBase64(key.publicKeyFile);
  return key;
}

std::string MinisignKey::sign(const std::filesystem::path& file, bool legacy, const std::string& trustedComment) const {
  const auto signatureFile = file.string() + ".minisig";
  std::vector<std::string> args{
      "-S", "-s", (folder / "key.sec").string(), "-m", file.string(), "-x", signatureFile, "-t", trustedComment};
  if (legacy) {
    args.emplace_back("-l");
  }
  runTool("minisign", args);
  return readWholeFile(signatureFile);
}

namespace {
// Made on the first call. It is complete before the keys that live in it, so it is destroyed after
// them and the secret keys stay usable until exit.
const TempDir& keyFolder() {
  static const TempDir dir;
  return dir;
}
}  // namespace

const MinisignKey& primaryKey() {
  static const MinisignKey key = MinisignKey::generate(keyFolder().path() / "primary");
  return key;
}

const MinisignKey& otherKey() {
  static const MinisignKey key = MinisignKey::generate(keyFolder().path() / "other");
  return key;
}

// The entries travel to the script as JSON. dump() throws on text that is not valid UTF-8, so a
// test that wants other bytes in a name must patch the finished archive.
std::string zipWithPython(const std::vector<ZipEntrySpec>& entries) {
  TempDir work;
  nlohmann::json listing = nlohmann::json::array();
  for (const auto& entry : entries) {
    // A negative mode becomes null, which keeps "no mode" apart from mode 0.
    listing.push_back({{"name", entry.name},
                       {"data", entry.data},
                       {"deflate", entry.deflate},
                       {"mode", entry.mode < 0 ? nlohmann::json(nullptr) : nlohmann::json(entry.mode)}});
  }
  writeWholeFile(work.path() / "entries.json", listing.dump());
  runTool("python3", {std::string(ZELVOR_SOURCE_DIR) + "/tests/updater/make_zip.py", (work.path() / "out.zip").string(),
                      (work.path() / "entries.json").string()});
  return readWholeFile(work.path() / "out.zip");
}

std::string zipFolderWithInfoZip(const std::filesystem::path& folder, const std::vector<std::string>& relativePaths,
                                 const std::vector<std::string>& extraOptions) {
  TempDir work;
  const auto archive = (work.path() / "out.zip").string();
  // zip names entries after the paths as given, so it runs from inside the folder.
  std::vector<std::string> args{"-C", folder.string(), "zip", "-q", "-X"};
  // Options come before the archive's name and the files after it. The -C above is env's change of
  // folder, so the test's own working directory stays as it is.
  args.insert(args.end(), extraOptions.begin(), extraOptions.end());
  args.push_back(archive);
  args.insert(args.end(), relativePaths.begin(), relativePaths.end());
  runTool("env", args);
  return readWholeFile(archive);
}

ChildOutcome runInChild(const EnvironmentChanges& environment, const std::function<void()>& body, int returnCode) {
  TempDir work;
  const auto errPath = (work.path() / "stderr").string();
  // Text still buffered here would be copied by fork and written by both processes.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened in the child only, so the parent's stderr is untouched. Exit code 126 tells that the
    // redirection failed and the body did not run.
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errFd < 0 || ::dup2(errFd, STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    for (const auto& [name, value] : environment) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    body();
    // _exit flushes no streams, hence the flush before it. It also skips static destructors, which
    // in the child would delete folders the parent still uses, such as the key folder.
    std::fflush(nullptr);
    ::_exit(returnCode);
  }
  ChildOutcome outcome;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "could not run the child process";
    return outcome;
  }
  outcome.exited = WIFEXITED(status);
  // A child ended by a signal has no exit code and reports exited false with -1.
  outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.standardError = readWholeFile(errPath);
  return outcome;
}

ChildOutcome runProgramInChild(const std::string& program, const std::vector<std::string>& args,
                               const EnvironmentChanges& environment) {
  TempDir work;
  const auto errPath = (work.path() / "stderr").string();
  // The child's environment is put together here as a list, so this process's own variables never
  // change.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const auto name = variable.substr(0, variable.find('='));
    // Changed names are left out here and added below only when they have a value. With TMPDIR set
    // to "/x" and HOME to nullopt, the child gets one TMPDIR entry and no HOME.
    const bool changed =
        std::any_of(environment.begin(), environment.end(), [&](const auto& change) { return change.first == name; });
    if (!changed) variables.emplace_back(variable);
  }
  for (const auto& [name, value] : environment)
    if (value) variables.push_back(name + "=" + *value);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers lead into the strings themselves, so argv and variables must stay alive and
  // unaltered until posix_spawn returns. The closing null marks the end of each list.
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
  };
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(variables);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildOutcome outcome;
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "could not run " << program;
    return outcome;
  }
  outcome.exited = WIFEXITED(status);
  outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.standardError = readWholeFile(errPath);
  return outcome;
}

}  // namespace zelvor::test

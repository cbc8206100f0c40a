#include "updater/support/install_fixtures.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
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

namespace zelvor::test {

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeWholeFile(const std::filesystem::path& path, std::string_view bytes, bool executable) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (executable) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  }
}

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
  runTool("minisign", {"-G", "-W", "-f", "-p", (folder / "key.pub").string(), "-s", (folder / "key.sec").string()});
  key.publicKeyFile = readWholeFile(folder / "key.pub");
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

std::string zipWithPython(const std::vector<ZipEntrySpec>& entries) {
  TempDir work;
  nlohmann::json listing = nlohmann::json::array();
  for (const auto& entry : entries) {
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
  args.insert(args.end(), extraOptions.begin(), extraOptions.end());
  args.push_back(archive);
  args.insert(args.end(), relativePaths.begin(), relativePaths.end());
  runTool("env", args);
  return readWholeFile(archive);
}

std::vector<std::string> listTree(const std::filesystem::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    paths.push_back(std::filesystem::relative(entry.path(), root).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    previous_ = old;
  }
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ChildOutcome runInChild(const std::vector<std::pair<std::string, std::optional<std::string>>>& environment,
                        const std::function<void()>& body, int returnCode) {
  TempDir work;
  const auto errPath = (work.path() / "stderr").string();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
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
  outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.standardError = readWholeFile(errPath);
  return outcome;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace zelvor::test

// Test support both builds compile: throw-away folders, whole files, trees,
// environment values for a scope, and waiting with a deadline.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvor::test {

// Makes a new folder under `parent` named `stem` and random letters, one no
// other program had, and returns its path.
std::filesystem::path createFreshFolder(const std::filesystem::path& parent, std::string_view stem);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to a file under the folder, creating parent folders.
  void write(std::string_view relative, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, std::string_view bytes, bool executable = false);

// Every path under `root`, relative, in UTF-8 with "/" between its parts, sorted.
std::vector<std::string> listTree(const std::filesystem::path& root);

// Sets an environment variable for the scope; restores the earlier value after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Makes `folder` the system's temporary folder for the scope: TMPDIR on
// POSIX, TMP and TEMP on Windows.
class ScopedTemporaryFolder {
 public:
  explicit ScopedTemporaryFolder(const std::filesystem::path& folder);

 private:
  std::vector<std::unique_ptr<ScopedEnv>> variables_;
};

// True in a Windows program that Wine runs, where a few things cost far more
// than on Windows; false everywhere else.
bool runningUnderWine();

// Polls `condition` until it holds or the generous deadline passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = std::chrono::seconds(30));

}  // namespace zelvor::test

// What the Windows system tests share: paths between Linux and Wine, a
// folder of their own per test, waiting with a deadline, whole files, and
// Linux programs (xdotool) started from under Wine.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvor::test {

// UTF-8 as the system's UTF-16.
std::wstring wide(const std::string& utf8);

// A Linux path as Wine's Z: drive shows it.
std::string winePath(const std::string& linuxPath);

// Waits until `done` holds, checking every 20 ms; false at the deadline, which
// leaves room for Wine starting its services on a busy machine.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(60));

// A new, empty folder under the build tree, removed again at the end.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& name);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  [[nodiscard]] const std::string& linuxPath() const { return linux_; }
  [[nodiscard]] std::string windowsPath() const { return winePath(linux_); }

 private:
  std::string linux_;
};

// UTF-8 paths in the Windows form.
std::optional<std::string> readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);

// NUL-terminated fields, as the stand-ins write them.
std::vector<std::string> splitFields(const std::string& bytes);

// Runs a Linux program (a path on the Linux side) and waits for it, under
// `timeout` so a stuck one cannot hold the test; its status is not
// reported faithfully by Wine, so callers check the program's effect.
void runLinuxProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace zelvor::test

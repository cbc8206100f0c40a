/*
 * Gives tests temporary folders, whole-file access, environment changes for a scope and polling,
 * with the differences between Windows and POSIX kept inside. TempDir and ScopedEnv undo their
 * work in their destructors, so a test that leaves early still cleans up. File helpers throw when
 * a write fails, while a file that cannot be read comes back as an empty string.
 */
#include "updater/support/test_files.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "shell/utf8_path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cstdlib>
#endif

namespace zelvor::test {

namespace fs = std::filesystem;

std::filesystem::path createFreshFolder(const std::filesystem::path& parent, std::string_view stem) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded from the clock and the process as well: the random device is not
  // random with every C++ runtime, and programs running at once must differ.
#ifdef _WIN32
  const auto process = static_cast<std::uint64_t>(GetCurrentProcessId());
#else
  const auto process = static_cast<std::uint64_t>(::getpid());
#endif
  std::random_device device;
  // The process number goes into the upper half, where the 32-bit device value does not overlap
  // it, so two programs started at the same moment still get different seeds.
  std::mt19937_64 random(device() ^ (process << 32) ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  // Only a name already taken leads to another attempt. Other errors, such as a missing parent,
  // make create_directory throw at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(stem);
    // sizeof counts the closing null, so one is taken off: 37 - 1 leaves the 36 letters and
    // digits.
    for (int i = 0; i < 10; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    // create_directory is false for a folder that exists already: never take one over.
    if (fs::create_directory(parent / name)) return parent / name;
  }
  throw std::runtime_error("cannot make a fresh folder under " + utf8FromPath(parent));
}

TempDir::TempDir() : path_(createFreshFolder(fs::temp_directory_path(), "zelvor-updater-test-")) {}

TempDir::~TempDir() {
  // The error code keeps remove_all from throwing out of the destructor; what cannot be removed is
  // left behind.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempDir::write(std::string_view relative, std::string_view bytes) const {
  writeWholeFile(path_ / pathFromUtf8(relative), bytes);
}

std::string readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeWholeFile(const fs::path& path, std::string_view bytes, bool executable) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the buffer, so that the check below also sees a write that fails only
  // then, as on a full disk.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + utf8FromPath(path));
  if (executable) {
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
}

// Folders are listed as well as files. The order is by bytes, so names in Chinese come after ASCII
// ones.
std::vector<std::string> listTree(const fs::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::u8string relative = fs::relative(entry.path(), root).generic_u8string();
    paths.emplace_back(relative.begin(), relative.end());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

namespace {

#ifdef _WIN32
// The process's own environment block, which GetTempPathW and child processes
// read; the C runtime keeps a copy of its own that neither sees.
std::wstring wide(const std::string& text) { return pathFromUtf8(text).wstring(); }

std::optional<std::string> readVariable(const std::string& name) {
  const std::wstring wideName = wide(name);
  // With no buffer the call returns the length including the closing null, and 0 for a variable
  // that is not set. For a value of 4 units it gives 5; the second call returns 4, and the resize
  // drops the null.
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
  return utf8FromPath(fs::path(value));
}

void setVariable(const std::string& name, const std::optional<std::string>& value) {
  SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}
#else
std::optional<std::string> readVariable(const std::string& name) {
  // Copied at once, since a later setenv may invalidate the pointer.
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void setVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
#endif

}  // namespace

// previous_ reads name_, not the moved-from parameter. This relies on name_ being declared first
// in the class.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(readVariable(name_)) {
  setVariable(name_, value);
}

// A variable that was not set before is removed again. Nested scopes for one name must end in
// reverse order, or an inner value comes back.
ScopedEnv::~ScopedEnv() { setVariable(name_, previous_); }

ScopedTemporaryFolder::ScopedTemporaryFolder(const fs::path& folder) {
#ifdef _WIN32
  // Each ScopedEnv is held by pointer because it can be neither copied nor moved into the vector.
  for (const char* name : {"TMP", "TEMP"})
#else
  for (const char* name : {"TMPDIR"})
#endif
    variables_.push_back(std::make_unique<ScopedEnv>(name, utf8FromPath(folder)));
}

bool runningUnderWine() {
#ifdef _WIN32
  // Wine's ntdll exports its version; Windows' has no such function.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// The condition is tried before the clock is looked at, so it runs at least once even with a
// deadline of zero. A call that is already running is not cut short.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace zelvor::test

/*
 * Lets a Windows test under Wine work with Linux paths, files and programs. Callers hand over
 * UTF-8 text, which becomes UTF-16 just before a wide-character call. The work folder keeps its
 * Linux spelling and converts it for each filesystem call. Linux programs run through the timeout
 * program, and a test then polls for their effect.
 */
#include "windows/system/support/windows_test_support.hpp"

#include <windows.h>

#include <filesystem>
#include <thread>

#include "shell/process_launcher.hpp"

namespace zelvor::test {
std::wstring wide(const std::string& utf8) {
  // This call only measures. Given an explicit length it counts no terminator, and an empty input
  // yields 0 and an empty result.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

namespace {

std::filesystem::path fsPath(const std::string& utf8) { return std::filesystem::path(wide(utf8)); }

}  // namespace

std::string winePath(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is tested before the clock, so one that already holds succeeds even with a zero
  // deadline.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

WorkFolder::WorkFolder(const std::string& name)
    : linux_(std::string(ZELVOR_TEST_WORK_DIR) + "/" + name + "-" + std::to_string(GetCurrentProcessId())) {
  std::filesystem::remove_all(fsPath(winePath(linux_)));
  std::filesystem::create_directories(fsPath(winePath(linux_)));
}

WorkFolder::~WorkFolder() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(fsPath(winePath(linux_)), ignored);
}

std::optional<std::string> readWholeFile(const std::string& path) {
  // Writers are not shared with, so a file still open for writing reads as nullopt.
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::vector<std::string> splitFields(const std::string& bytes) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Bytes after the last NUL are dropped: "a\0b\0c" gives "a" and "b".
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    fields.push_back(bytes.substr(start, end - start));
  return fields;
}

void runLinuxProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> bounded{"20", program};
  bounded.insert(bounded.end(), args.begin(), args.end());
  (void)process::runAndWait(winePath(ZELVOR_TIMEOUT), bounded);
}

}  // namespace zelvor::test

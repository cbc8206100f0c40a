// A stand-in Windows program that reports how it was started: the arguments
// CommandLineToArgvW reads from its command line (without the program name),
// each as UTF-8 followed by a NUL. They go to the file ZELVOR_ARGV_RECORD
// names when that is set (written whole, then moved into place), else to
// standard output. With "--facts HANDLE" it reports instead whether it has
// a console window and whether HANDLE is its starter's semaphore, which
// holds a count of 7: whether that handle was inherited.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string facts(wchar_t** argv, int count) {
  std::string out = std::string("console-window=") + (GetConsoleWindow() != nullptr ? "1" : "0") + '\0';
  if (count >= 3) {
    const auto value = static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 10));
    LONG previous = 0;
    const bool inherited = ReleaseSemaphore(reinterpret_cast<HANDLE>(value), 1, &previous) && previous == 7;
    out += std::string("inherited=") + (inherited ? "1" : "0") + '\0';
  }
  return out;
}

bool writeAll(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return 2;
  std::string out;
  if (count >= 2 && std::wstring(argv[1]) == L"--facts") {
    out = facts(argv, count);
  } else {
    for (int i = 1; i < count; ++i) out += utf8(argv[i]) + '\0';
  }

  wchar_t record[32768];
  const DWORD length = GetEnvironmentVariableW(L"ZELVOR_ARGV_RECORD", record, 32768);
  if (length == 0 || length >= 32768) return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), out) ? 0 : 3;
  const std::wstring part = std::wstring(record) + L".part";
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  const bool ok = writeAll(file, out);
  CloseHandle(file);
  if (!ok || !MoveFileExW(part.c_str(), record, MOVEFILE_REPLACE_EXISTING)) return 5;
  return 0;
}

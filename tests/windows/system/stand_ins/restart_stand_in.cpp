// A stand-in client for the restart: started plainly, it restarts itself
// the way the updater does after an installation that needed no installer;
// started again (ZELVOR_RESTARTED set, which the new process inherits), it
// writes its own path and arguments as the system gives them, each as UTF-8
// followed by a NUL, to the file ZELVOR_RESTART_RECORD names.
#include <windows.h>

#include <cstdio>
#include <string>

#include "shell/process_launcher.hpp"
#include "updater/restart.hpp"

namespace {

std::wstring environment(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

int main() {
  if (environment(L"ZELVOR_RESTARTED").empty()) {
    SetEnvironmentVariableW(L"ZELVOR_RESTARTED", L"1");
    zelvor::updater::restartApplication();
    return 77;  // the new process could not be started
  }
  auto path = zelvor::process::currentExecutablePath();
  auto arguments = zelvor::process::currentArguments();
  if (!path || !arguments) return 3;
  std::string out = *path + '\0';
  for (const auto& argument : *arguments) out += argument + '\0';

  const std::wstring record = environment(L"ZELVOR_RESTART_RECORD");
  const std::wstring part = record + L".part";
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) && written == out.size();
  CloseHandle(file);
  return ok && MoveFileExW(part.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}

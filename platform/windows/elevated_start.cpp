#include "platform/windows/elevated_start.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "platform/windows/utf16.hpp"
#include "shell/installer_start.hpp"
#include "text/windows_command_line.hpp"

namespace zelvor::windows {
namespace {

// ERROR_ELEVATION_REQUIRED, which mingw-w64's headers do not define.
constexpr int kElevationRequired = 740;

OsError lastError() {
  const DWORD code = GetLastError();
  return OsError{systemMessage(code), static_cast<int>(code)};
}

std::expected<void, OsError> createProcess(const std::wstring& program, std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    return std::unexpected(lastError());
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

std::expected<void, OsError> startElevated(const std::wstring& program, const std::wstring& parameters) {
  // The shell may hand the verb to COM objects; the worker thread has no
  // apartment of its own, so it gets one for the call.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // NOASYNC: the process ends right after this call, so the start must be
  // complete when it returns. FLAG_NO_UI: a failure is reported, not shown.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL ok = ShellExecuteExW(&info);
  const OsError failure = ok ? OsError{} : lastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!ok) return std::unexpected(failure);
  return {};
}

}  // namespace

InstallerStartSteps systemInstallerStartSteps() { return InstallerStartSteps{createProcess, startElevated}; }

Result<void> startInstallerWith(const InstallerStartSteps& steps, const std::string& program,
                                const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::wstring wideProgram = wideFromUtf8(program);
  auto started = steps.createProcess(wideProgram, wideFromUtf8(text::windowsCommandLine(argv)));
  if (started) return {};
  if (started.error().code != kElevationRequired) return fail(started.error().message);
  const std::wstring parameters = args.empty() ? std::wstring() : wideFromUtf8(text::windowsCommandLine(args));
  if (auto elevated = steps.startElevated(wideProgram, parameters); !elevated) {
    return fail("the installer needs elevation: " + elevated.error().message);
  }
  return {};
}

}  // namespace zelvor::windows

namespace zelvor::process {

// The installer's path always names its folder (the unpacked package's), so
// no search path is involved.
Result<void> startInstaller(const std::string& program, const std::vector<std::string>& args) {
  return windows::startInstallerWith(windows::systemInstallerStartSteps(), program, args);
}

}  // namespace zelvor::process

// The process seam on Windows: CreateProcessW with a command line built by
// the Windows quoting convention, never through a shell. A program named
// without a folder is looked up on the search path alone: CreateProcessW's
// own search tries the current folder first, where anyone could have put a
// program of that name. Programs started for the user (a browser) go through
// the shell instead, by the full path found as the shell would find it
// (App Paths included), less the current folder (program_search.hpp).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/windows/program_search.hpp"
#include "platform/windows/shell_execute.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/process_launcher.hpp"
#include "shell/utf8_path.hpp"
#include "text/windows_command_line.hpp"

namespace zelvor::process {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

OsError lastOsError() {
  const DWORD code = GetLastError();
  return OsError{windows::systemMessage(code), static_cast<int>(code)};
}

// The program's full path: as given when it names a folder, else the first
// match in PATH's absolute folders, with ".exe" added when the name has no
// extension.
std::expected<std::wstring, OsError> resolveProgram(const std::string& program) {
  return windows::findOnSearchPath(windows::wideFromUtf8(program));
}

struct Started {
  Handle process;
};

// Starts the program; `standardHandles` (input, output, error) are the only
// handles the child inherits, when given.
std::expected<Started, OsError> start(const std::string& program, const std::vector<std::string>& args,
                                      const HANDLE* standardHandles) {
  auto resolved = resolveProgram(program);
  if (!resolved) return std::unexpected(resolved.error());
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring commandLine = windows::wideFromUtf8(text::windowsCommandLine(argv));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  std::unique_ptr<char[]> attributeBuffer;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
  HANDLE inherited[3] = {};
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
  if (standardHandles != nullptr) {
    for (int i = 0; i < 3; ++i) inherited[i] = standardHandles[i];
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inherited[0];
    startup.StartupInfo.hStdOutput = inherited[1];
    startup.StartupInfo.hStdError = inherited[2];
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributeBuffer = std::make_unique<char[]>(size);
    attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.get());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof(inherited),
                                   nullptr, nullptr))
      return std::unexpected(lastOsError());
    startup.lpAttributeList = attributes;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION info{};
  const BOOL ok =
      CreateProcessW(resolved->c_str(), commandLine.data(), nullptr, nullptr, standardHandles != nullptr ? TRUE : FALSE,
                     flags, nullptr, nullptr, &startup.StartupInfo, &info);
  const OsError failure = ok ? OsError{} : lastOsError();
  if (attributes != nullptr) DeleteProcThreadAttributeList(attributes);
  if (!ok) return std::unexpected(failure);
  CloseHandle(info.hThread);
  return Started{Handle(info.hProcess)};
}

// Reads `pipe` to its end into `sink`; runs on a thread of its own.
void readAll(HANDLE pipe, std::string& sink) {
  char buffer[16384];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr) && read > 0) sink.append(buffer, read);
}

}  // namespace

Result<void> startDetached(const std::string& program, const std::vector<std::string>& args) {
  auto started = start(program, args, nullptr);
  if (!started) return fail(started.error().message);
  return {};
}

std::expected<void, OsError> launchProgram(const std::string& program, const std::vector<std::string>& args) {
  return windows::shellExecuteProgram(program, args);
}

Result<CompletedProcess> runAndWait(const std::string& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inheritable, 0)) return fail(windows::systemMessage(GetLastError()));
  Handle outReadOwned(outRead), outWriteOwned(outWrite);
  if (!CreatePipe(&errRead, &errWrite, &inheritable, 0)) return fail(windows::systemMessage(GetLastError()));
  Handle errReadOwned(errRead), errWriteOwned(errWrite);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  Handle input(
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE) return fail(windows::systemMessage(GetLastError()));

  const HANDLE standard[3] = {input.get(), outWrite, errWrite};
  auto started = start(program, args, standard);
  // The child holds its own copies; ours must go, or the reads never end.
  outWriteOwned.reset();
  errWriteOwned.reset();
  if (!started) return fail(started.error().message);

  CompletedProcess completed;
  {
    std::jthread errorReader([&] { readAll(errRead, completed.standardError); });
    readAll(outRead, completed.standardOutput);
  }
  WaitForSingleObject(started->process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started->process.get(), &code);
  completed.exitedNormally = true;
  completed.exitCode = static_cast<int>(code);
  return completed;
}

void exitProcessNow(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

Result<std::string> currentExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fail(windows::systemMessage(GetLastError()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  auto utf8 = windows::utf8FromWide(path);
  if (!utf8) return fail("the executable's path is not valid Unicode");
  return *utf8;
}

Result<std::vector<std::string>> currentArguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return fail(windows::systemMessage(GetLastError()));
  std::vector<std::string> arguments;
  bool valid = true;
  for (int i = 1; i < count; ++i) {
    auto argument = windows::utf8FromWide(argv[i]);
    valid = valid && argument.has_value();
    arguments.push_back(argument.value_or(std::string()));
  }
  LocalFree(argv);
  if (!valid) return fail("an argument is not valid Unicode");
  return arguments;
}

Result<std::string> temporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return fail(windows::systemMessage(GetLastError()));
  std::wstring folder(buffer, length);
  // "C:\Users\x\AppData\Local\Temp\" without its last separator, as elsewhere.
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  auto utf8 = windows::utf8FromWide(folder);
  if (!utf8) return fail("the temporary folder's path is not valid Unicode");
  return *utf8;
}

// A value that is not valid Unicode counts as unset.
std::optional<std::string> environmentValue(const std::string& name) {
  const std::wstring wideName = windows::wideFromUtf8(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  // An empty value reads as length 0 too: only the error code tells them apart.
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(length);
  return windows::utf8FromWide(value);
}

}  // namespace zelvor::process

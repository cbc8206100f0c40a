#include "platform/windows/shell_execute.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "platform/windows/program_search.hpp"
#include "platform/windows/utf16.hpp"
#include "text/windows_command_line.hpp"

namespace zelvor::windows {
namespace {

// Some shell handlers use COM; the shell asks its callers to initialise it,
// with OLE1 DDE off. A thread already in another apartment keeps its own.
class ShellComScope {
 public:
  ShellComScope()
      : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ShellComScope() {
    if (initialised_) CoUninitialize();
  }
  ShellComScope(const ShellComScope&) = delete;
  ShellComScope& operator=(const ShellComScope&) = delete;

 private:
  bool initialised_;
};

// The shell's own result codes (32 or less) as system error codes, for a
// failure that left no last error behind.
DWORD systemCodeFor(INT_PTR result) {
  switch (result) {
    case 0: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    default: return static_cast<DWORD>(result);  // the low ones are system codes already
  }
}

std::expected<void, OsError> execute(const std::wstring& file, const std::wstring* parameters) {
  ShellComScope com;
  SetLastError(ERROR_SUCCESS);
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", file.c_str(), parameters != nullptr ? parameters->c_str() : nullptr, nullptr, SW_SHOW));
  if (result > 32) return {};
  DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) code = systemCodeFor(result);
  return std::unexpected(OsError{systemMessage(code), static_cast<int>(code)});
}

}  // namespace

std::expected<void, OsError> shellExecuteOpen(const std::string& uri) {
  // The shell takes the quotes off a quoted file as they stand: no escapes.
  return execute(wideFromUtf8("\"" + uri + "\""), nullptr);
}

std::expected<void, OsError> shellExecuteProgram(const std::string& program, const std::vector<std::string>& args) {
  auto found = findProgramForUser(wideFromUtf8(program));
  if (!found) return std::unexpected(found.error());
  const std::wstring wideParameters = wideFromUtf8(text::windowsCommandLine(args, text::Quoting::Always));
  return execute(*found, &wideParameters);
}

}  // namespace zelvor::windows

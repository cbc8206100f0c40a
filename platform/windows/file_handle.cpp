#include "platform/windows/file_handle.hpp"

#include "platform/windows/utf16.hpp"

namespace zelvor::windows {

Result<Handle> openAsItself(const std::wstring& path, DWORD access, DWORD disposition, DWORD share, DWORD flags,
                            DWORD* attributes) {
  HANDLE raw =
      CreateFileW(path.c_str(), access, share, nullptr, disposition, flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return fail(systemMessage(GetLastError()));
  Handle handle(raw);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(raw, &info)) return fail(systemMessage(GetLastError()));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return fail("a link or junction, which is never followed");
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return handle;
}

}  // namespace zelvor::windows

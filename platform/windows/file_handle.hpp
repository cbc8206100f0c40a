// Files and folders opened as themselves: an owned handle, and the one way
// this backend opens a path it must never follow through a link.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "shell/error.hpp"

namespace zelvor::windows {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Opens `path` itself (FILE_FLAG_OPEN_REPARSE_POINT) and refuses it when it
// is a reparse point, a symbolic link or a junction, so no link is ever
// followed. `flags` adds to that (FILE_FLAG_BACKUP_SEMANTICS opens folders);
// `attributes`, when given, receives the file's attributes. Error text: the
// system's.
Result<Handle> openAsItself(const std::wstring& path, DWORD access, DWORD disposition = OPEN_EXISTING,
                            DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            DWORD flags = FILE_FLAG_BACKUP_SEMANTICS, DWORD* attributes = nullptr);

}  // namespace zelvor::windows

// The folder writer on Windows. Win32 has no openat, so every folder of a
// chain stays open, without delete sharing, while anything below it is
// written: it cannot be renamed or replaced by a link meanwhile. Each step is
// opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) and refused when it is a
// reparse point (a symbolic link or a junction), so no link is ever followed.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/windows/file_handle.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/folder_writer.hpp"

namespace zelvor {
namespace {

using windows::Handle;

std::unexpected<Error> lastError() { return fail(windows::systemMessage(GetLastError())); }

// A folder or file opened as itself: the handle, or why it is refused.
Result<Handle> openChecked(const std::wstring& path, DWORD access, DWORD disposition, bool folder) {
  DWORD attributes = 0;
  auto handle = windows::openAsItself(path, access, disposition, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, &attributes);
  if (!handle) return handle;
  const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (isFolder != folder) return fail(windows::systemMessage(folder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED));
  return handle;
}

class WindowsFileWriter final : public FileWriter {
 public:
  explicit WindowsFileWriter(Handle handle) : handle_(std::move(handle)) {}

  Result<void> write(const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_.get(), data, chunk, &written, nullptr)) return lastError();
      data += written;
      size -= written;
    }
    return {};
  }

  // Windows files carry no execute or group bits; the archive's are ignored.
  Result<void> setPermissions(unsigned) override { return {}; }

 private:
  Handle handle_;
};

class WindowsFolderWriter final : public FolderWriter {
 public:
  WindowsFolderWriter(std::wstring path, Handle handle) : path_(std::move(path)), handle_(std::move(handle)) {}

  Result<std::unique_ptr<FolderWriter>> enter(std::string_view name) override {
    std::wstring path = path_ + L"\\" + windows::wideFromUtf8(name);
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return lastError();
    auto handle = openChecked(path, GENERIC_READ, OPEN_EXISTING, true);
    if (!handle) return std::unexpected(handle.error());
    return std::make_unique<WindowsFolderWriter>(std::move(path), std::move(*handle));
  }

  Result<std::unique_ptr<FileWriter>> create(std::string_view name) override {
    const std::wstring path = path_ + L"\\" + windows::wideFromUtf8(name);
    // Opened (or made) first and truncated only once it is known to be a
    // plain file: CREATE_ALWAYS would empty whatever a link points at.
    auto handle = openChecked(path, GENERIC_WRITE, OPEN_ALWAYS, false);
    if (!handle) return std::unexpected(handle.error());
    if (!SetEndOfFile(handle->get())) return lastError();
    return std::make_unique<WindowsFileWriter>(std::move(*handle));
  }

 private:
  std::wstring path_;
  Handle handle_;  // held so the folder stays where it is while we write below it
};

}  // namespace

Result<std::unique_ptr<FolderWriter>> openFolderWriter(const std::string& folder) {
  std::wstring path = windows::wideFromUtf8(folder);
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  auto handle = openChecked(path, GENERIC_READ, OPEN_EXISTING, true);
  if (!handle) return std::unexpected(handle.error());
  return std::make_unique<WindowsFolderWriter>(std::move(path), std::move(*handle));
}

}  // namespace zelvor

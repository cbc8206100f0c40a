/*
 * Looks up the user's local application-data folder and returns it as UTF-8, or an error when the
 * lookup or the conversion fails.
 */
#include "platform/windows/known_folders.hpp"

#include <shlobj.h>  // SHGetKnownFolderPath and the known-folder ids
#include <windows.h>

#include "platform/windows/utf16.hpp"

namespace zelvor::windows {

Result<std::string> localAppDataFolder() {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  if (FAILED(result)) {
    // The buffer is the caller's to free even after a failure; freeing null does nothing.
    CoTaskMemFree(path);
    return fail("cannot determine the local application-data folder: " + systemMessage(static_cast<DWORD>(result)));
  }
  std::optional<std::string> utf8 = utf8FromWide(path);
  // Freed only after the conversion, which reads it.
  CoTaskMemFree(path);
  if (!utf8 || utf8->empty()) return fail("cannot determine the local application-data folder: not a Unicode path");
  return *utf8;
}

}  // namespace zelvor::windows

// The profile's parent: the shell's local application-data folder, read as
// UTF-16, for a user whose folder has a CJK name too.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/windows/known_folders.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/utf8_path.hpp"

namespace zelvor::windows {
namespace {

TEST(KnownFolders, TheLocalAppDataFolderIsTheShellsOneAndMayHaveACjkName) {
  auto standard = localAppDataFolder();
  ASSERT_TRUE(standard) << standard.error().text;
  EXPECT_TRUE(std::filesystem::is_directory(pathFromUtf8(*standard))) << *standard;

  // The user's folder redirected to a CJK name, as the shell keeps it.
  const std::string root =
      utf8FromPath(std::filesystem::temp_directory_path()) + "\\张三-" + std::to_string(GetCurrentProcessId());
  const std::string cjk = root + "\\AppData\\Local";
  std::filesystem::create_directories(pathFromUtf8(cjk));
  HKEY key = nullptr;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                    KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
      ERROR_SUCCESS);
  wchar_t saved[MAX_PATH] = {};
  DWORD savedSize = sizeof(saved);
  DWORD savedType = 0;
  const bool hadValue = RegQueryValueExW(key, L"Local AppData", nullptr, &savedType, reinterpret_cast<BYTE*>(saved),
                                         &savedSize) == ERROR_SUCCESS;
  const std::wstring wide = wideFromUtf8(cjk);
  RegSetValueExW(key, L"Local AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                 static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  auto redirected = localAppDataFolder();
  if (hadValue) {
    RegSetValueExW(key, L"Local AppData", 0, savedType, reinterpret_cast<const BYTE*>(saved), savedSize);
  } else {
    RegDeleteValueW(key, L"Local AppData");
  }
  RegCloseKey(key);
  ASSERT_TRUE(redirected) << redirected.error().text;
  EXPECT_EQ(*redirected, cjk);

  // The profile folder under it, created with its parents as start-up does.
  const std::string profile = joinUtf8Path(joinUtf8Path(*redirected, "新建"), "com.zelvor.dev");
  std::error_code ec;
  std::filesystem::create_directories(pathFromUtf8(profile), ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_NE(GetFileAttributesW(wideFromUtf8(profile).c_str()), INVALID_FILE_ATTRIBUTES);
  std::filesystem::remove_all(pathFromUtf8(root), ec);
}

}  // namespace
}  // namespace zelvor::windows

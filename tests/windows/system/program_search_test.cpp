// Where a program for the user is found by name, against a registry and
// folders of the test's own: App Paths and the search path, never the
// current folder, and the system's "file not found" for anything else.
#include "platform/windows/program_search.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>

#include "platform/windows/utf16.hpp"

namespace zelvor::windows {
namespace {

using Root = ProgramSources::AppPathsRoot;

class FakeSources final : public ProgramSources {
 public:
  std::wstring pathVariable() override { return path; }
  std::vector<std::wstring> systemFolders() override { return {L"C:\\Windows\\System32", L"C:\\Windows"}; }
  std::optional<std::wstring> appPath(AppPathsRoot root, const std::wstring& key) override {
    auto found = appPaths.find({root, key});
    if (found == appPaths.end()) return std::nullopt;
    return found->second;
  }
  bool isFile(const std::wstring& candidate) override { return files.contains(candidate); }

  std::wstring path;
  std::map<std::pair<Root, std::wstring>, std::wstring> appPaths;
  std::set<std::wstring> files;
};

TEST(ProgramSearch, NamesAreFoundInTheSearchPathAndAppPathsButNeverInTheCurrentFolder) {
  const std::wstring firefox = L"C:\\Program Files\\Mozilla Firefox\\firefox.exe";
  const std::wstring userFirefox = L"C:\\Users\\dealer\\AppData\\Local\\Firefox\\firefox.exe";
  struct Case {
    const char* name;
    std::wstring program;
    std::function<void(FakeSources&)> prepare;
    std::optional<std::wstring> found;  // nothing: not found
  } cases[] = {
      {"App Paths, the machine's key, quoted as installers write it", L"firefox",
       [&](FakeSources& s) {
         s.appPaths[{Root::Machine, L"firefox.exe"}] = L"\"" + firefox + L"\"";
         s.files.insert(firefox);
       },
       firefox},
      {"the per-user key before the machine's", L"firefox",
       [&](FakeSources& s) {
         s.appPaths[{Root::Machine, L"firefox.exe"}] = firefox;
         s.appPaths[{Root::PerUser, L"firefox.exe"}] = userFirefox;
         s.files = {firefox, userFirefox};
       },
       userFirefox},
      {"a registered program that is gone", L"firefox",
       [&](FakeSources& s) {
         s.appPaths[{Root::Machine, L"firefox.exe"}] = firefox;
       },
       std::nullopt},
      {"a registered path relative to the current folder", L"firefox",
       [](FakeSources& s) {
         s.appPaths[{Root::Machine, L"firefox.exe"}] = L"firefox.exe";
         s.files.insert(L"firefox.exe");
       },
       std::nullopt},
      {"the search path, its first folder holding the name", L"chromium",
       [](FakeSources& s) {
         s.path = L"C:\\Tools;\"C:\\Program Files\\Chromium\";D:\\Later";
         s.files = {L"C:\\Program Files\\Chromium\\chromium.exe", L"D:\\Later\\chromium.exe"};
       },
       L"C:\\Program Files\\Chromium\\chromium.exe"},
      {"the search path before App Paths, as the shell looks", L"firefox",
       [&](FakeSources& s) {
         s.path = L"C:\\Tools\\";
         s.appPaths[{Root::Machine, L"firefox.exe"}] = firefox;
         s.files = {firefox, L"C:\\Tools\\firefox.exe"};
       },
       L"C:\\Tools\\firefox.exe"},
      {"the current folder only, however PATH names it", L"google-chrome",
       [](FakeSources& s) {
         s.path = L";.;bin;.\\;C:relative";
         s.files = {L"google-chrome.exe", L".\\google-chrome.exe", L"bin\\google-chrome.exe",
                    L"C:relative\\google-chrome.exe"};
       },
       std::nullopt},
      {"a relative path with a folder", L"sub\\firefox.exe",
       [](FakeSources& s) { s.files.insert(L"sub\\firefox.exe"); }, std::nullopt},
      {"an absolute path, as it stands", L"C:\\Apps\\browser.exe", [](FakeSources&) {}, L"C:\\Apps\\browser.exe"},
      {"a name registered nowhere", L"safari", [](FakeSources& s) { s.path = L"C:\\Tools"; }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSources sources;
    c.prepare(sources);
    auto found = findProgramForUser(c.program, sources);
    if (c.found) {
      ASSERT_TRUE(found.has_value()) << found.error().message;
      EXPECT_EQ(*found, *c.found);
    } else {
      ASSERT_FALSE(found.has_value()) << *utf8FromWide(*found);
      EXPECT_EQ(found.error().code, ERROR_FILE_NOT_FOUND);
      EXPECT_EQ(found.error().message, systemMessage(ERROR_FILE_NOT_FOUND));
    }
  }
}

TEST(ProgramSearch, SystemProgramsWithoutSystemRootAreLookedUpInPathsAbsoluteFoldersAlone) {
  FakeSources sources;
  sources.path = L".;C:\\Tools";
  sources.files = {L".\\powershell.exe", L"C:\\Tools\\powershell.exe", L"C:\\Windows\\System32\\schtasks.exe"};
  EXPECT_EQ(findOnSearchPath(L"powershell.exe", sources), L"C:\\Tools\\powershell.exe");
  // The system folders are not the search path here: SYSTEMROOT names them when set.
  EXPECT_FALSE(findOnSearchPath(L"schtasks", sources).has_value());
}

}  // namespace
}  // namespace zelvor::windows

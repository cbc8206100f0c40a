// Shell "open" on Windows through ShellExecuteW: the default handler (Wine
// hands web addresses to the desktop's opener, here a stand-in first on the
// search path), a program found through App Paths, one planted in the
// current folder that is never started, and the texts of a program that is
// not there.
#include "platform/windows/shell_execute.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <nlohmann/json.hpp>

#include "bridge/shell_open.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/platform.hpp"
#include "shell/process_launcher.hpp"
#include "shell/unicode_regex.hpp"
#include "support/windows_command_line_cases.hpp"
#include "windows/system/support/windows_test_support.hpp"

namespace zelvor {
namespace {

// The platform as far as Shell "open" needs it.
class ShellOnlyPlatform final : public Platform {
 public:
  Result<std::unique_ptr<UiLoop>> createLoop(UiThread&) override { return fail("not here"); }
  Result<std::unique_ptr<NativeWindow>> createWindow(const WindowSpec&, WindowSink&) override {
    return fail("not here");
  }
  Result<std::string> localDataFolder() override { return fail("not here"); }
  void showQuestionBox(const QuestionBoxRequest&, std::move_only_function<void(bool)> answer) override {
    answer(false);
  }
  std::expected<void, OsError> openWithDefaultHandler(const std::string& uri) override {
    return windows::shellExecuteOpen(uri);
  }
};

const char kShellOpenPattern[] = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

TEST(ShellExecute, WebAddressesGoToTheDefaultHandlerAsTheyStand) {
  // The stand-in is a Linux program: it sees the Linux environment Wine was
  // started with (CTest's), not ours, so the record's place comes from there.
  const auto record = process::environmentValue("ZELVOR_XDG_OPEN_RECORD");
  ASSERT_TRUE(record.has_value()) << "run through CTest, which names the stand-in's record";
  const std::string recordFile = test::winePath(*record);
  DeleteFileW(test::wide(recordFile).c_str());
  auto pattern = UnicodeRegex::compile(kShellOpenPattern);
  ASSERT_TRUE(pattern.has_value());
  ShellOnlyPlatform platform;
  for (const std::string address : {"https://dealer.example.com/orders?id=7&view=all", "http://ab/"}) {
    SCOPED_TRACE(address);
    auto opened = bridge::shellOpen(platform, address, std::nullopt, &*pattern);
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    ASSERT_TRUE(test::waitUntil([&] { return test::readWholeFile(recordFile).has_value(); }));
    EXPECT_EQ(test::readWholeFile(recordFile), address + "\n");
    DeleteFileW(test::wide(recordFile).c_str());
  }
}

// App Paths, where browsers register themselves; the search path has no
// firefox. The client reads the key "firefox.exe" for the name "firefox", as
// Windows does (Wine 8's shell would read "firefox").
class AppPathsEntry {
 public:
  AppPathsEntry(const wchar_t* name, const std::string& program)
      : key_(std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + name) {
    const std::wstring value = test::wide(program);
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key_.c_str(), nullptr, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  ~AppPathsEntry() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str()); }
  AppPathsEntry(const AppPathsEntry&) = delete;
  AppPathsEntry& operator=(const AppPathsEntry&) = delete;

 private:
  std::wstring key_;
};

TEST(ShellExecute, NamedProgramsAreFoundThroughAppPathsAndGetTheAddressAsTheirOnlyArgument) {
  test::WorkFolder work("app-paths");
  const std::string record = work.windowsPath() + "\\argv";
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZELVOR_ARGV_RECORD", test::wide(record).c_str()));
  AppPathsEntry entry(L"firefox.exe", test::winePath(ZELVOR_ARGV_RECORDER));
  auto pattern = UnicodeRegex::compile(kShellOpenPattern);
  ASSERT_TRUE(pattern.has_value());
  ShellOnlyPlatform platform;
  // The trailing backslash must not swallow the closing quote.
  for (const std::string address : {"https://dealer.example.com/a b?x=1", "https://ab/path\\"}) {
    SCOPED_TRACE(address);
    auto opened = bridge::shellOpen(platform, address, "FireFox", &*pattern);
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    ASSERT_TRUE(test::waitUntil([&] { return test::readWholeFile(record).has_value(); }));
    EXPECT_EQ(test::splitFields(*test::readWholeFile(record)), std::vector<std::string>{address});
    DeleteFileW(test::wide(record).c_str());
  }
  SetEnvironmentVariableW(L"ZELVOR_ARGV_RECORD", nullptr);
}

TEST(ShellExecute, AProgramThatIsNotThereFailsWithTheSystemsTextAndCode) {
  auto failed = windows::shellExecuteProgram("zelvor-no-such-browser", {"https://ab/"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(failed.error().message, windows::systemMessage(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(failed.error().message.empty());
  EXPECT_FALSE(failed.error().message.ends_with("\n") || failed.error().message.ends_with("\r"));

  // Through the bridge, as the page reads it ("chromium" is registered nowhere here).
  auto pattern = UnicodeRegex::compile(kShellOpenPattern);
  ASSERT_TRUE(pattern.has_value());
  ShellOnlyPlatform platform;
  auto opened = bridge::shellOpen(platform, "https://ab/", "chromium", &*pattern);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().text, "shell error: failed to open: Scoped shell IO error: " +
                                     windows::systemMessage(ERROR_FILE_NOT_FOUND) + " (os error 2)");
}

// The current folder as a download folder can be: a program named like a
// browser put there by someone else.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) {
    previous_.resize(GetCurrentDirectoryW(0, nullptr));
    previous_.resize(GetCurrentDirectoryW(static_cast<DWORD>(previous_.size()), previous_.data()));
    SetCurrentDirectoryW(test::wide(folder).c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryW(previous_.c_str()); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::wstring previous_;
};

// "safari", which no other test registers anywhere.
TEST(ShellExecute, AProgramInTheCurrentFolderOnlyIsNeverStarted) {
  test::WorkFolder work("current-folder");
  const std::string record = work.windowsPath() + "\\argv";
  ASSERT_TRUE(CopyFileW(test::wide(test::winePath(ZELVOR_ARGV_RECORDER)).c_str(),
                        test::wide(work.windowsPath() + "\\safari.exe").c_str(), FALSE));
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZELVOR_ARGV_RECORD", test::wide(record).c_str()));
  CurrentFolder current(work.windowsPath());

  // The shell's own search takes it from there: the fault this guards against.
  const auto shellResult =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", L"safari", L"\"https://ab/\"", nullptr, SW_SHOW));
  ASSERT_GT(shellResult, 32);
  ASSERT_TRUE(test::waitUntil([&] { return test::readWholeFile(record).has_value(); }));
  DeleteFileW(test::wide(record).c_str());

  auto pattern = UnicodeRegex::compile(kShellOpenPattern);
  ASSERT_TRUE(pattern.has_value());
  ShellOnlyPlatform platform;
  auto opened = bridge::shellOpen(platform, "https://ab/", "safari", &*pattern);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().text, "shell error: failed to open: Scoped shell IO error: " +
                                     windows::systemMessage(ERROR_FILE_NOT_FOUND) + " (os error 2)");
  SetEnvironmentVariableW(L"ZELVOR_ARGV_RECORD", nullptr);
}

TEST(ShellExecute, EveryArgumentListOfTheBuildersTableArrivesWhole) {
  test::WorkFolder work("shell-arguments");
  const std::string record = work.windowsPath() + "\\argv";
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZELVOR_ARGV_RECORD", test::wide(record).c_str()));
  for (const auto& arguments : test::windowsCommandLineCases()) {
    auto started = windows::shellExecuteProgram(test::winePath(ZELVOR_ARGV_RECORDER), arguments);
    ASSERT_TRUE(started.has_value()) << started.error().message;
    ASSERT_TRUE(test::waitUntil([&] { return test::readWholeFile(record).has_value(); }));
    EXPECT_EQ(test::splitFields(*test::readWholeFile(record)), arguments) << nlohmann::json(arguments).dump();
    DeleteFileW(test::wide(record).c_str());
  }
  SetEnvironmentVariableW(L"ZELVOR_ARGV_RECORD", nullptr);
}

}  // namespace
}  // namespace zelvor

// Starting programs on Windows: the argument vector arrives whole through
// the command-line builder, CreateProcessW and the child's
// CommandLineToArgvW; console programs get no window and inherit nothing
// of ours; environment values are read as UTF-16.
#include <gtest/gtest.h>
#include <windows.h>

#include <nlohmann/json.hpp>

#include "shell/process_launcher.hpp"
#include "support/windows_command_line_cases.hpp"
#include "windows/system/support/windows_test_support.hpp"

namespace zelvor {
namespace {

const std::string kRecorder = test::winePath(ZELVOR_ARGV_RECORDER);

TEST(WindowsProcesses, EveryArgumentListOfTheBuildersTableArrivesWhole) {
  for (const auto& arguments : test::windowsCommandLineCases()) {
    auto completed = process::runAndWait(kRecorder, arguments);
    ASSERT_TRUE(completed.has_value()) << completed.error().text;
    EXPECT_TRUE(completed->success()) << completed->exitCode;
    EXPECT_EQ(test::splitFields(completed->standardOutput), arguments) << nlohmann::json(arguments).dump();
  }
}

TEST(WindowsProcesses, DetachedProgramsArriveWholeToo) {
  test::WorkFolder work("detached");
  const std::string record = work.windowsPath() + "\\argv";
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZELVOR_ARGV_RECORD", test::wide(record).c_str()));
  const std::vector<std::string> arguments{"C:\\a b\\", "中文 路径", "\"quoted\"", ""};
  auto started = process::startDetached(kRecorder, arguments);
  SetEnvironmentVariableW(L"ZELVOR_ARGV_RECORD", nullptr);
  ASSERT_TRUE(started.has_value()) << started.error().text;
  ASSERT_TRUE(test::waitUntil([&] { return test::readWholeFile(record).has_value(); }));
  EXPECT_EQ(test::splitFields(*test::readWholeFile(record)), arguments);
}

// Wine gives no console program a window, with or without the flag that
// asks for none: the window half of this check guards on Windows alone.
TEST(WindowsProcesses, ConsoleProgramsGetNoWindowAndInheritNoHandleOfOurs) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE semaphore = CreateSemaphoreW(&inheritable, 7, 100, nullptr);
  ASSERT_NE(semaphore, nullptr);
  auto completed =
      process::runAndWait(kRecorder, {"--facts", std::to_string(reinterpret_cast<std::uintptr_t>(semaphore))});
  CloseHandle(semaphore);
  ASSERT_TRUE(completed.has_value()) << completed.error().text;
  EXPECT_EQ(test::splitFields(completed->standardOutput),
            (std::vector<std::string>{"console-window=0", "inherited=0"}));
}

TEST(WindowsProcesses, MissingProgramsFailWithTheSystemsText) {
  auto completed = process::runAndWait("zelvor-no-such-program", {});
  ASSERT_FALSE(completed.has_value());
  EXPECT_FALSE(completed.error().text.empty());
  EXPECT_FALSE(completed.error().text.ends_with("\n")) << completed.error().text;
}

TEST(WindowsEnvironment, ValuesAreReadAsUtf16AndInvalidUnicodeCountsAsUnset) {
  struct Case {
    const wchar_t* value;  // null: unset
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {L"C:\\Windows", "C:\\Windows"}, {L"\x4e2d\x6587 \xd83d\xde00", "中文 😀"}, {L"", ""},
      {L"a\xd800z", std::nullopt},  // a lone high surrogate
      {L"\xdc00", std::nullopt},    // a lone low surrogate
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // A failed lookup before must not make an empty value look unset.
    (void)GetEnvironmentVariableW(L"ZELVOR_SURELY_UNSET", nullptr, 0);
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZELVOR_TEST_VALUE", c.value) || c.value == nullptr);
    EXPECT_EQ(process::environmentValue("ZELVOR_TEST_VALUE"), c.expected)
        << (c.expected ? *c.expected : std::string("(unset)"));
  }
  SetEnvironmentVariableW(L"ZELVOR_TEST_VALUE", nullptr);
}

}  // namespace
}  // namespace zelvor

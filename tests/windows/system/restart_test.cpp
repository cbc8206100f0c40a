// The restart after an installation that needed no installer, on Windows:
// the new process is this executable as GetModuleFileNameW names it, with
// the arguments CommandLineToArgvW read from our command line, quoted again.
// A stand-in client in a folder whose name needs quoting restarts itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "shell/process_launcher.hpp"
#include "windows/system/support/windows_test_support.hpp"

namespace zelvor {
namespace {

TEST(WindowsRestart, StartsTheSameExecutableWithTheSameArguments) {
  test::WorkFolder work("restart");
  const std::string folder = work.windowsPath() + "\\重启 client";
  ASSERT_TRUE(CreateDirectoryW(test::wide(folder).c_str(), nullptr));
  const std::string client = folder + "\\client.exe";
  ASSERT_TRUE(
      CopyFileW(test::wide(test::winePath(ZELVOR_RESTART_STAND_IN)).c_str(), test::wide(client).c_str(), FALSE));
  const std::string record = work.windowsPath() + "\\restarted";
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZELVOR_RESTART_RECORD", test::wide(record).c_str()));

  const std::vector<std::string> arguments{"--flag", "a b", "", "C:\\trailing\\", "say \"hi\"", "中文", "\\\\server\\"};
  auto first = process::runAndWait(client, arguments);
  SetEnvironmentVariableW(L"ZELVOR_RESTART_RECORD", nullptr);
  ASSERT_TRUE(first.has_value()) << first.error().text;
  EXPECT_EQ(first->exitCode, 0) << "the first process ends once the new one is started: " << first->standardError;

  ASSERT_TRUE(test::waitUntil([&] { return test::readWholeFile(record).has_value(); }));
  auto fields = test::splitFields(*test::readWholeFile(record));
  ASSERT_FALSE(fields.empty());
  // Wine names the drive in capitals, as Windows does.
  EXPECT_EQ(std::filesystem::path(test::wide(fields.front())), std::filesystem::path(test::wide(client)));
  fields.erase(fields.begin());
  EXPECT_EQ(fields, arguments);
}

}  // namespace
}  // namespace zelvor

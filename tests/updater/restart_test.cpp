// Starting the application again: the executable with this process's own
// arguments, then the immediate end; run in forked children against a
// stand-in that records how it was called.
#include "updater/restart.hpp"

#include <gtest/gtest.h>

#include "shell/process_launcher.hpp"
#include "updater/support/https_test_server.hpp"
#include "updater/support/install_fixtures.hpp"

namespace zelvor::updater {
namespace {

namespace fs = std::filesystem;

TEST(Restart, ThisProcesssArgumentsComeWithoutTheProgramName) {
  auto arguments = process::currentArguments();
  ASSERT_TRUE(arguments.has_value()) << arguments.error().text;
  auto expected = ::testing::internal::GetArgvs();
  expected.erase(expected.begin());
  EXPECT_EQ(*arguments, expected);
}

TEST(Restart, StartsTheExecutableWithTheArgumentsAndEndsOrReportsWhyNot) {
  test::TempDir work;
  const fs::path record = work.path() / "call";
  const fs::path standIn = work.path() / "client";
  test::writeWholeFile(standIn,
                       "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > \"" + record.string() + ".part\"\nmv \"" +
                           record.string() + ".part\" \"" + record.string() + "\"\n",
                       true);
  const std::vector<std::string> arguments{"--origin", "https://a b/", "", "中文"};

  auto started = test::runInChild({}, [&] { restartApplication(standIn.string(), arguments); });
  EXPECT_TRUE(started.exited);
  EXPECT_EQ(started.exitCode, 0) << started.standardError;
  ASSERT_TRUE(test::waitUntil([&] { return fs::exists(record); }));
  std::string expected = standIn.string() + '\0';
  for (const auto& argument : arguments) expected += argument + '\0';
  EXPECT_EQ(test::readWholeFile(record), expected);

  // The executable's path unknown: nothing is started, and the process ends all the same.
  auto unknown = test::runInChild({}, [&] { restartApplication(fail("no such link"), arguments); });
  EXPECT_EQ(unknown.exitCode, 0);
  EXPECT_EQ(unknown.standardError, "");

  // A file that cannot be run: the diagnostic, and the process keeps going.
  const fs::path notAProgram = work.path() / "not-a-program";
  test::writeWholeFile(notAProgram, "text");
  auto refused = test::runInChild({}, [&] { restartApplication(notAProgram.string(), arguments); });
  EXPECT_EQ(refused.exitCode, 77);
  EXPECT_TRUE(refused.standardError.starts_with("application failed to start: ")) << refused.standardError;
}

}  // namespace
}  // namespace zelvor::updater

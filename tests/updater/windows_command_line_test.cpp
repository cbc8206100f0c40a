// The Windows command-line form agrees with Python's subprocess.list2cmdline,
// the reference implementation of the same convention.
#include "text/windows_command_line.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "support/windows_command_line_cases.hpp"
#include "updater/support/https_test_server.hpp"
#include "updater/support/install_fixtures.hpp"

namespace zelvor::text {
namespace {

using ArgumentLists = std::vector<std::vector<std::string>>;

// One python3 run for the whole batch.
std::vector<std::string> referenceCommandLines(const ArgumentLists& lists) {
  // TempDir and the input file must outlive the Python run, so both stay in scope until the output
  // is parsed.
  test::TempDir work;
  // The lists travel in a file, so delivering them does not depend on the quoting under test.
  test::writeWholeFile(work.path() / "in.json", nlohmann::json(lists).dump());
  // json.dump escapes non-ASCII characters by default, so "é" comes back intact whatever encoding
  // Python gives its output.
  const auto completed =
      test::runTool("python3", {"-c",
                                "import json, subprocess, sys\n"
                                "lists = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                "json.dump([subprocess.list2cmdline(a) for a in lists], sys.stdout)\n",
                                (work.path() / "in.json").string()});
  return nlohmann::json::parse(completed.standardOutput).get<std::vector<std::string>>();
}

void expectAgreement(const ArgumentLists& lists) {
  const auto expected = referenceCommandLines(lists);
  // The loop indexes both lists by i, so a short answer has to stop here.
  ASSERT_EQ(expected.size(), lists.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(windowsCommandLine(lists[i]), expected[i]) << nlohmann::json(lists[i]).dump();
  }
}

TEST(WindowsCommandLine, AgreesWithTheReferenceOnTrickyArguments) { expectAgreement(test::windowsCommandLineCases()); }

TEST(WindowsCommandLine, AgreesWithTheReferenceOnRandomArguments) {
  // Spaces and tabs force quotes around an argument, and backslashes count differently before a
  // quote, so runs of these pieces reach the convention's edge cases.
  const std::vector<std::string> pieces = {"a", "b", " ", "\t", "\"", "\\", "\\\\", "é", "="};
  // A fixed seed with plain remainders, not a library distribution, gives the same lists with
  // every standard library.
  std::mt19937 random(20240101);
  ArgumentLists lists;
  for (int i = 0; i < 3000; ++i) {
    // 0 to 4 arguments, so the empty list occurs too.
    std::vector<std::string> args(random() % 5);
    for (auto& arg : args) {
      // 0 to 8 pieces; with 0 the argument is empty and must still appear on the command line, as
      // "".
      const auto length = random() % 9;
      for (std::size_t k = 0; k < length; ++k) {
        arg += pieces[random() % pieces.size()];
      }
    }
    lists.push_back(std::move(args));
  }
  expectAgreement(lists);
}

TEST(WindowsCommandLine, QuotesEveryArgumentWhenAsked) {
  EXPECT_EQ(windowsCommandLine({"plain", "", "end\\", "say \"hi\"\\"}, Quoting::Always),
            R"("plain" "" "end\\" "say \"hi\"\\")");
}

}  // namespace
}  // namespace zelvor::text

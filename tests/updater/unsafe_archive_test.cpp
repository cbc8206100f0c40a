// Archives whose entry names lead out of the unpack folder, made by the host
// with Python's zipfile (tests/updater/host_fixtures.py holds the names), and
// the names that look odd but stay inside. Runs in both builds; under Wine
// through the Windows folder writer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/utf8_path.hpp"
#include "updater/support/host_fixtures.hpp"
#include "updater/unpack.hpp"

namespace zelvor::updater {
namespace {

namespace fs = std::filesystem;

TEST(UnsafeArchives, NamesThatLeadOutsideAreRefusedAndNothingIsWrittenThere) {
  const auto& fixtures = test::HostFixtures::shared();
  const auto listing = nlohmann::json::parse(fixtures.package("unsafe/names.json"));
  ASSERT_FALSE(listing.empty());
  for (const auto& row : listing) {
    const auto name = row.at("name").get<std::string>();
    SCOPED_TRACE(name);
    EXPECT_TRUE(unsafeEntryNameReason(name).has_value());
    test::TempDir sandbox;  // the unpack folder sits two levels deep, so escapes land inside the sandbox
    const auto parent = sandbox.path() / "outer";
    fs::create_directories(parent);
    auto folder = createUnpackFolder(utf8FromPath(parent));
    ASSERT_TRUE(folder.has_value()) << folder.error().text;
    auto result = extractArchive(fixtures.package(row.at("archive").get<std::string>()), *folder);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::HostApi);
    const auto folderName = utf8FileName(*folder);
    EXPECT_EQ(test::listTree(sandbox.path()),
              (std::vector<std::string>{"outer", "outer/" + folderName, "outer/" + folderName + "/first.txt"}));
  }
  for (const std::string name : {"a/b.txt", "a..b/c", "...", "./a", "dir/", "ab:c"}) {
    EXPECT_FALSE(unsafeEntryNameReason(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace zelvor::updater

// The update's files are this user's alone: the unpack folder and the MSI
// moved for the elevated task get the private access list and are checked to
// hold it, through a seam whose read-back can lie, and on the system itself.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "shell/private_access.hpp"
#include "shell/utf8_path.hpp"
#include "support/fake_access_control.hpp"
#include "updater/installer_handover.hpp"
#include "updater/support/test_files.hpp"
#include "updater/unpack.hpp"

namespace zelvor::updater {
namespace {

namespace fs = std::filesystem;

constexpr char kRefusal[] = "its access list is not the private one set: it also grants Everyone (S-1-1-0)";

TEST(PrivateUpdateFiles, TheUnpackFolderHoldsThePrivateListOnThisSystem) {
  test::TempDir parent;
  auto folder = createUnpackFolder(utf8FromPath(parent.path()));
  ASSERT_TRUE(folder.has_value()) << folder.error().text;
  EXPECT_TRUE(checkPrivate(*folder, ObjectKind::Folder).has_value());
#if !defined(_WIN32)
  struct stat info {};
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
#endif
}

TEST(PrivateUpdateFiles, AnUnpackFolderThatDoesNotHoldTheListIsAnIoErrorAndNotDrawnAgain) {
  test::FakeAccessControl access;
  access.readBack = [](const std::string&, AccessList& list) { list.grants.push_back(test::everyone()); };
  auto folder = createUnpackFolder("/shared/tmp", access);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().kind, UpdateErrorKind::Io);
  ASSERT_EQ(access.calls.size(), 2u);
  EXPECT_EQ(folder.error().text, "`" + std::string(kRefusal) + " (" + access.calls[0].path + ")`");
}

TEST(PrivateUpdateFiles, TheMsiIsMadePrivateBeforeItsMoveAndCheckedAtItsNewPlace) {
  test::TempDir work;
  const std::string from = utf8FromPath(work.path() / ".tmpAbCdEf" / "app.msi");
  const std::string to = utf8FromPath(work.path() / "zelvor-dealer.msi");
  work.write(".tmpAbCdEf/app.msi", "msi bytes");
  test::FakeAccessControl access;
  access.held[to] = privateAccess(ObjectKind::File);  // what a move carries along
  auto moved = moveMsiPrivately(from, to, access);
  ASSERT_TRUE(moved.has_value()) << moved.error().text;
  EXPECT_EQ(access.operations(), (std::vector<std::string>{"set " + from, "read " + from, "read " + to}));
  EXPECT_EQ(access.calls[0].kind, ObjectKind::File);
  EXPECT_EQ(test::readWholeFile(pathFromUtf8(to)), "msi bytes");

  // A list that did not come along (a copy instead of a move, say) stops the handover.
  work.write(".tmpAbCdEf/app.msi", "msi bytes");
  access.readBack = [&](const std::string& path, AccessList& list) {
    if (path == to) list.grants.push_back(test::everyone());
  };
  moved = moveMsiPrivately(from, to, access);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().text, to + ": " + kRefusal);

  // Refused before the move when the list does not hold in the unpack folder.
  work.write(".tmpAbCdEf/app.msi", "msi bytes");
  access.readBack = [](const std::string&, AccessList& list) { list.grants.push_back(test::everyone()); };
  moved = moveMsiPrivately(from, to + ".second", access);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().text, from + ": " + kRefusal);
  EXPECT_TRUE(fs::exists(pathFromUtf8(from)));
  EXPECT_FALSE(fs::exists(pathFromUtf8(to + ".second")));
}

TEST(PrivateUpdateFiles, TheMovedMsiHoldsThePrivateListOnThisSystem) {
  test::TempDir parent;
  auto folder = createUnpackFolder(utf8FromPath(parent.path()));
  ASSERT_TRUE(folder.has_value()) << folder.error().text;
  const fs::path msi = pathFromUtf8(*folder) / "app.msi";
  test::writeWholeFile(msi, "msi bytes");
  const std::string to = utf8FromPath(parent.path() / "zelvor-dealer.msi");
  auto moved = moveMsiPrivately(utf8FromPath(msi), to);
  ASSERT_TRUE(moved.has_value()) << moved.error().text;
  EXPECT_TRUE(checkPrivate(to, ObjectKind::File).has_value());
#if !defined(_WIN32)
  struct stat info {};
  ASSERT_EQ(::stat(to.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
#endif
}

}  // namespace
}  // namespace zelvor::updater

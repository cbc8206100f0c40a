// Unpacking archives made by `zip` and Python's zipfile into a fresh folder,
// and the choice of the installer (the names that lead outside are
// unsafe_archive_test.cpp's, which both builds run).
#include "updater/unpack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>

#include "shell/utf8_path.hpp"
#include "updater/installer_choice.hpp"
#include "updater/support/https_test_server.hpp"
#include "updater/support/install_fixtures.hpp"

namespace zelvor::updater {
namespace {

namespace fs = std::filesystem;

// Gives each test a parent folder of its own, in which newFolder makes the folders to unpack into.
// GoogleTest builds a new fixture object per test, so everything below parent_ goes when the test
// ends.
class Unpacking : public ::testing::Test {
 protected:
  // A failure is recorded without ending the test, and the caller then gets an empty string.
  std::string newFolder() {
    auto folder = createUnpackFolder(parent_.path().string());
    EXPECT_TRUE(folder.has_value()) << folder.error().text;
    return folder.value_or("");
  }
  test::TempDir parent_;
};

TEST_F(Unpacking, FolderNamesAreFreshAndFollowThePattern) {
  std::set<std::string> names;
  // The folders all stay in place during the loop, so every new name has to differ from those
  // before it. A repeat would leave the set with fewer than 50 names.
  for (int i = 0; i < 50; ++i) {
    const fs::path folder = newFolder();
    EXPECT_EQ(folder.parent_path(), parent_.path());
    EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})"))) << folder;
    EXPECT_TRUE(fs::is_directory(folder));
    names.insert(folder.filename().string());
  }
  EXPECT_EQ(names.size(), 50u);

  // A missing parent is reported as an error and not created on the way.
  auto missingParent = createUnpackFolder((parent_.path() / "absent").string());
  ASSERT_FALSE(missingParent.has_value());
  EXPECT_EQ(missingParent.error().kind, UpdateErrorKind::Io);
}

TEST_F(Unpacking, ExtractsStoredAndDeflatedEntriesOfBothArchivers) {
  const std::string big(100000, 'x');
  // The entries cover a folder with an entry of its own, stored and compressed data, a file whose
  // parent folders have no entries, and a name outside ASCII. The missing parents must still
  // appear in the tree below.
  const auto python = test::zipWithPython({
      {"top/", "", false, -1},
      {"top/stored.txt", "stored content", false, -1},
      {"top/deep/deflated.bin", big, true, -1},
      {"implicit/parents/file.txt", "made with its parents", true, -1},
      {"名前.txt", "utf-8 name", false, -1},
  });
  const auto folder = newFolder();
  ASSERT_TRUE(extractArchive(python, folder).has_value());
  EXPECT_EQ(test::listTree(folder),
            (std::vector<std::string>{"implicit", "implicit/parents", "implicit/parents/file.txt", "top", "top/deep",
                                      "top/deep/deflated.bin", "top/stored.txt", "名前.txt"}));
  EXPECT_EQ(test::readWholeFile(fs::path(folder) / "top/deep/deflated.bin"), big);
  EXPECT_EQ(test::readWholeFile(fs::path(folder) / "名前.txt"), "utf-8 name");

  test::TempDir source;
  test::writeWholeFile(source.path() / "setup.exe", "#!/bin/sh\n", true);
  test::writeWholeFile(source.path() / "docs/readme.txt", std::string(20000, 'r'));
  // -r makes zip descend into docs; without it only the folder's own entry would be packed.
  const auto infoZip = test::zipFolderWithInfoZip(source.path(), {"setup.exe", "docs"}, {"-r"});
  const auto second = newFolder();
  ASSERT_TRUE(extractArchive(infoZip, second).has_value());
  EXPECT_EQ(test::listTree(second), (std::vector<std::string>{"docs", "docs/readme.txt", "setup.exe"}));
  EXPECT_EQ(test::readWholeFile(fs::path(second) / "docs/readme.txt"), std::string(20000, 'r'));
  // The archiver's execute bit survives, so a packaged program can be started.
  struct stat info {};
  ASSERT_EQ(::stat((fs::path(second) / "setup.exe").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
}

TEST_F(Unpacking, WorksInsideAFolderNamedInChinese) {
  // A user folder such as C:\\Users\\张三 holds the temporary folder.
  const fs::path parent = parent_.path() / fs::path(u8"张三的临时文件");
  fs::create_directories(parent);
  auto folder = createUnpackFolder(utf8FromPath(parent));
  ASSERT_TRUE(folder.has_value()) << folder.error().text;
  // The returned path is UTF-8 text, so it is converted with pathFromUtf8 before it is compared
  // with a native path.
  EXPECT_EQ(pathFromUtf8(*folder).parent_path(), parent);
  const auto archive = test::zipWithPython({{"更新/安装程序.msi", "msi", false, -1}, {"说明.txt", "notes", false, -1}});
  ASSERT_TRUE(extractArchive(archive, *folder).has_value());
  EXPECT_EQ(test::readWholeFile(pathFromUtf8(*folder) / fs::path(u8"更新/安装程序.msi")), "msi");
  // The installer lies one level down and chooseInstaller looks only at the top level, so the
  // subfolder is passed to it. The path that comes back must keep both Chinese parts unchanged.
  auto installer = chooseInstaller(joinUtf8Path(*folder, "更新"));
  ASSERT_TRUE(installer.has_value() && installer->has_value());
  EXPECT_EQ((*installer)->path, joinUtf8Path(joinUtf8Path(*folder, "更新"), "安装程序.msi"));
}

TEST_F(Unpacking, OverwritesAnExistingFileAndNeverGrantsWriteOrSetIdBits) {
  const auto folder = newFolder();
  // The old text is longer than "new" on purpose: writing over it without truncating would leave
  // its tail behind.
  test::writeWholeFile(fs::path(folder) / "a.txt", "old and longer content");
  const auto archive = test::zipWithPython({{"a.txt", "new", false, 04777}});
  ASSERT_TRUE(extractArchive(archive, folder).has_value());
  EXPECT_EQ(test::readWholeFile(fs::path(folder) / "a.txt"), "new");
  struct stat info {};
  ASSERT_EQ(::stat((fs::path(folder) / "a.txt").c_str(), &info), 0);
  // The archive asks for 04777. The set-user-ID bit and the write bits of group and others must be
  // gone, which leaves 0755; the mask 07777 brings the special bits into the comparison.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(Unpacking, CrcMismatchAndBrokenArchivesFailAsHostApi) {
  // Stored without compression, so the payload can be found and altered as plain bytes in the
  // archive.
  auto archive = test::zipWithPython({{"payload.bin", "0123456789abcdef", false, -1}});
  const auto at = archive.find("0123456789abcdef");
  ASSERT_NE(at, std::string::npos);
  // Turns the 3 into an X. The length stays the same, so the structure is intact and only the
  // checksum can reveal the change.
  archive[at + 3] = 'X';
  auto crc = extractArchive(archive, newFolder());
  ASSERT_FALSE(crc.has_value());
  EXPECT_EQ(crc.error().kind, UpdateErrorKind::HostApi);
  EXPECT_TRUE(crc.error().text.starts_with("Host API error: ")) << crc.error().text;
  EXPECT_NE(crc.error().text.find("CRC"), std::string::npos) << crc.error().text;

  // Text that is no archive, empty input, and an archive cut short. A local header takes 30 bytes
  // and the name "payload.bin" 11 more, so 40 bytes end inside the name and the central directory
  // is missing altogether.
  for (const std::string& broken : {std::string("not a zip archive"), std::string(), archive.substr(0, 40)}) {
    auto result = extractArchive(broken, newFolder());
    ASSERT_FALSE(result.has_value()) << broken.size() << " bytes";
    EXPECT_EQ(result.error().kind, UpdateErrorKind::HostApi);
    EXPECT_TRUE(result.error().text.starts_with("Host API error: ")) << result.error().text;
  }
}

TEST_F(Unpacking, RefusesNamesThatAreNotUtf8) {
  // zipfile writes a str name as given; a lone surrogate escape becomes the raw byte 0xFF.
  auto archive = test::zipWithPython({{"name-with-byte-X.txt", "x", false, -1}});
  const auto at = archive.find("name-with-byte-X");
  ASSERT_NE(at, std::string::npos);
  // The X is at offset 15 of the name, after the 15 characters of "name-with-byte-". The checksum
  // covers only the content, so this change does not disturb it.
  archive[at + 15] = '\xff';
  // A ZIP archive holds each name twice. Both copies get the same byte, so the refusal cannot come
  // from a mismatch between them.
  const auto second = archive.find("name-with-byte-X", at + 1);  // the central directory's copy
  ASSERT_NE(second, std::string::npos);
  archive[second + 15] = '\xff';
  const auto folder = newFolder();
  auto result = extractArchive(archive, folder);
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().text.find("UTF-8"), std::string::npos) << result.error().text;
  // The refusal must come before anything is written, so no partly made entry may remain.
  EXPECT_TRUE(test::listTree(folder).empty());
}

TEST_F(Unpacking, LinksAreNeitherCreatedNorFollowed) {
  // A symbolic-link entry (zip -y) becomes a plain file holding the link text.
  test::TempDir source;
  // Stays empty for the whole test; anything found in it at the end was written through a link.
  test::TempDir outside;
  test::writeWholeFile(source.path() / "real.txt", "real");
  fs::create_symlink(outside.path(), source.path() / "link");
  const auto archive = test::zipFolderWithInfoZip(source.path(), {"link", "real.txt"}, {"-y"});
  const auto folder = newFolder();
  ASSERT_TRUE(extractArchive(archive, folder).has_value());
  // symlink_status looks at the entry itself. is_regular_file on the plain path would follow a
  // link and so could not tell the two apart.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fs::path(folder) / "link")));
  EXPECT_EQ(test::readWholeFile(fs::path(folder) / "link"), outside.path().string());

  // A link planted in the folder by someone else is not followed, as a folder or as a file.
  const auto planted = newFolder();
  // The first link stands where the archive needs a folder, the second where it needs a file.
  // target.txt does not exist, so following the second link would create it and show up in the
  // last check.
  fs::create_symlink(outside.path(), fs::path(planted) / "sub");
  fs::create_symlink(outside.path() / "target.txt", fs::path(planted) / "file.txt");
  for (const std::string name : {"sub/x.txt", "file.txt"}) {
    auto result = extractArchive(test::zipWithPython({{name, "through the link", false, -1}}), planted);
    EXPECT_FALSE(result.has_value()) << name;
  }
  EXPECT_TRUE(test::listTree(outside.path()).empty());
}

TEST_F(Unpacking, ChoosesOnlyTopLevelExeOrMsiCaseSensitively) {
  // An empty `expected` stands for a call that succeeds and finds no installer, which is different
  // from a call that fails.
  struct ChoiceCase {
    std::vector<std::string> files;
    std::optional<InstallerKind> expected;
  };
  // The first two cases fail on upper-case extensions and the third on depth. In "notes.exe.txt"
  // and "archive.tar.msi" only the last extension counts, so the first is passed over for app.msi
  // and the second is accepted.
  const std::vector<ChoiceCase> cases = {
      {{"setup.EXE"}, std::nullopt},
      {{"app.MSI", "readme.txt"}, std::nullopt},
      {{"sub/setup.exe", "sub/app.msi"}, std::nullopt},
      {{"notes.exe.txt", "app.msi"}, InstallerKind::WindowsInstallerPackage},
      {{"readme.txt", "setup.exe"}, InstallerKind::Executable},
      {{"archive.tar.msi"}, InstallerKind::WindowsInstallerPackage},
  };
  for (const auto& c : cases) {
    const auto folder = newFolder();
    for (const auto& file : c.files) {
      test::writeWholeFile(fs::path(folder) / file, "x");
    }
    auto choice = chooseInstaller(folder);
    ASSERT_TRUE(choice.has_value());
    // Compares presence first, because the kind and path below can be read only when an installer
    // was found.
    ASSERT_EQ(choice->has_value(), c.expected.has_value()) << c.files.front();
    if (c.expected) {
      EXPECT_EQ((*choice)->kind, *c.expected);
      EXPECT_EQ(fs::path((*choice)->path).parent_path(), fs::path(folder));
    }
  }

  // Both kinds present: the first the file system lists wins.
  const auto both = newFolder();
  test::writeWholeFile(fs::path(both) / "a.msi", "x");
  test::writeWholeFile(fs::path(both) / "b.exe", "x");
  std::string firstListed;
  // Directory order is unspecified, so the expected name is read from the file system and not
  // fixed in the test. Only the first entry matters.
  for (const auto& entry : fs::directory_iterator(both)) {
    firstListed = entry.path().filename().string();
    break;
  }
  auto choice = chooseInstaller(both);
  ASSERT_TRUE(choice.has_value() && choice->has_value());
  EXPECT_EQ(fs::path((*choice)->path).filename().string(), firstListed);

  // A folder that is not there gives an Io error, while a folder without an installer gives an
  // empty choice.
  auto missing = chooseInstaller((parent_.path() / "absent").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, UpdateErrorKind::Io);
}

}  // namespace
}  // namespace zelvor::updater

// A whole installation short of starting the installer, inside a temporary
// folder named in Chinese (a user folder such as C:\Users\张三 holds it): the
// package downloaded from the loopback server, verified, unpacked, its
// installer chosen and the handover planned, every path kept in UTF-8. Runs
// in both builds; under Wine through Schannel and the Windows folder writer.
#include <gtest/gtest.h>

#include "shell/utf8_path.hpp"
#include "updater/base64.hpp"
#include "updater/download.hpp"
#include "updater/download_and_install.hpp"
#include "updater/installer_handover.hpp"
#include "updater/support/host_fixtures.hpp"

namespace zelvor::updater {
namespace {

namespace fs = std::filesystem;

TEST(InstallInAFolderNamedInChinese, DownloadsUnpacksAndPlansTheHandoverThere) {
  const auto& fixtures = test::HostFixtures::shared();
  test::TempDir work;
  const fs::path temporary = work.path() / fs::path(u8"张三的临时文件");
  fs::create_directories(temporary);
  test::ScopedTemporaryFolder scope(temporary);

  AvailableUpdate update;
  update.downloadUrl = Url::parse(fixtures.url("trusted", "/install.zip")).value();
  HttpClientSettings client;
  client.extraCaFile = fixtures.caFile("main");  // named, so that Wine's Schannel checks the server
  auto package = downloadPackage(update, nullptr, nullptr, client, UpdaterSettings{}.maxPackageBytes);
  ASSERT_TRUE(package.has_value()) << package.error().text;

  auto unpacked =
      verifyAndUnpack(*package, encodeBase64(fixtures.signature("install.zip")), fixtures.publicKeyBase64());
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error().text;
  EXPECT_EQ(pathFromUtf8(unpacked->folder).parent_path(), temporary);
  EXPECT_EQ(test::listTree(pathFromUtf8(unpacked->folder)),
            (std::vector<std::string>{"安装程序.msi", "说明", "说明/readme.txt"}));
  ASSERT_TRUE(unpacked->installer.has_value());
  const InstallerChoice& installer = *unpacked->installer;
  EXPECT_EQ(installer.kind, InstallerKind::WindowsInstallerPackage);
  EXPECT_EQ(installer.path, joinUtf8Path(unpacked->folder, "安装程序.msi"));
  EXPECT_EQ(test::readWholeFile(pathFromUtf8(installer.path)), "msi of the install package");

  auto environment = HandoverEnvironment::ofThisProcess();
  ASSERT_TRUE(environment.has_value()) << environment.error().text;
  EXPECT_EQ(pathFromUtf8(environment->temporaryFolder), temporary);
  auto plan = planHandover(installer, HandoverOptions{WindowsInstallMode::Passive, {}, true}, *environment);
  ASSERT_TRUE(plan.has_value()) << plan.error().text;
  ASSERT_TRUE(plan->msi.has_value());
  EXPECT_EQ(plan->msi->powershell.arguments.at(9), "\"\"\"" + installer.path + "\"\"\"");
  EXPECT_EQ(plan->msi->msiexecFallback.arguments.at(1), installer.path);
  ASSERT_TRUE(plan->msi->elevatedTask.has_value());
  EXPECT_EQ(pathFromUtf8(plan->msi->elevatedTask->movedMsiPath).parent_path(), temporary);
}

}  // namespace
}  // namespace zelvor::updater

// The update's files on the system itself, under a temporary folder that
// passes an entry for everyone on to what is made in it (as a share can): the
// unpack folder and the MSI moved for the elevated task hold the private
// list, read back, while a folder made the ordinary way lets others in.
#include "shell/private_access.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include "shell/folder_writer.hpp"
#include "updater/installer_handover.hpp"
#include "updater/unpack.hpp"
#include "windows/system/support/windows_test_support.hpp"

namespace zelvor {
namespace {

// Gives `folder` a protected list of one entry: everyone, every right,
// passed on to files and folders below.
void openToEveryone(const std::string& folder) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  EXPLICIT_ACCESSW entry{};
  entry.grfAccessPermissions = FILE_ALL_ACCESS;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &entry, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
  std::wstring path = test::wide(folder);
  EXPECT_EQ(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  acl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(acl);
  FreeSid(everyone);
}

bool grantsSomeoneElse(const AccessList& list) {
  for (const Grant& grant : list.grants)
    if (grant.principal == Principal::Other) return true;
  return false;
}

TEST(SystemAccessLists, TheUpdatesFilesKeepEveryoneOutUnderATemporaryFolderOpenToEveryone) {
  test::WorkFolder work("shared-temporary");
  const std::string shared = work.windowsPath() + "\\shared";
  ASSERT_TRUE(CreateDirectoryW(test::wide(shared).c_str(), nullptr));
  openToEveryone(shared);

  // A folder made as the updater made it before lets others in: on Windows
  // through the share's inherited entry, under Wine (which passes nothing
  // on) through the mode bits of the umask.
  const std::string ordinary = shared + "\\ordinary";
  ASSERT_TRUE(CreateDirectoryW(test::wide(ordinary).c_str(), nullptr));
  auto inherited = systemAccessControl().readAccess(ordinary);
  ASSERT_TRUE(inherited.has_value()) << inherited.error().text;
  EXPECT_TRUE(grantsSomeoneElse(*inherited));

  auto folder = updater::createUnpackFolder(shared);
  ASSERT_TRUE(folder.has_value()) << folder.error().text;
  auto held = checkPrivate(*folder, ObjectKind::Folder);
  EXPECT_TRUE(held.has_value()) << held.error().text;

  // Unpacked, then moved into the share itself for the elevated task.
  auto writer = openFolderWriter(*folder);
  ASSERT_TRUE(writer.has_value()) << writer.error().text;
  auto file = (*writer)->create("app.msi");
  ASSERT_TRUE(file.has_value()) << file.error().text;
  ASSERT_TRUE((*file)->write("msi", 3).has_value());
  file->reset();
  writer->reset();
  const std::string moved = shared + "\\zelvor-dealer.msi";
  auto made = updater::moveMsiPrivately(*folder + "\\app.msi", moved);
  ASSERT_TRUE(made.has_value()) << made.error().text;
  auto kept = checkPrivate(moved, ObjectKind::File);
  EXPECT_TRUE(kept.has_value()) << kept.error().text;
}

}  // namespace
}  // namespace zelvor

// The private access rule and its check, through the access seam: what is
// asked of the system, and every way a list read back can differ from the
// one set, each refused with its reason.
#include "shell/private_access.hpp"

#include <gtest/gtest.h>

#include "support/fake_access_control.hpp"

namespace zelvor {
namespace {

using test::FakeAccessControl;

TEST(PrivateAccess, ANewFolderIsAskedForTheThreePrincipalsInFullPassedOnAndCheckedOnce) {
  FakeAccessControl access;
  auto created = createPrivateFolder("/t/.tmpAbCdEf", access);
  ASSERT_TRUE(created.has_value()) << created.error().text;
  EXPECT_TRUE(*created);
  EXPECT_EQ(access.operations(), (std::vector<std::string>{"create /t/.tmpAbCdEf", "read /t/.tmpAbCdEf"}));
  const AccessList& asked = *access.calls.at(0).access;
  EXPECT_FALSE(asked.inheritsFromParent);
  EXPECT_EQ(asked.grants, (std::vector<Grant>{{Principal::CurrentUser, true, true, {}},
                                              {Principal::System, true, true, {}},
                                              {Principal::Administrators, true, true, {}}}));

  // A name in use is not taken over, so not checked either.
  access.calls.clear();
  created = createPrivateFolder("/t/.tmpAbCdEf", access);
  ASSERT_TRUE(created.has_value());
  EXPECT_FALSE(*created);
  EXPECT_EQ(access.operations(), std::vector<std::string>{"create /t/.tmpAbCdEf"});
}

TEST(PrivateAccess, AListReadBackThatDiffersIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(AccessList&)> change;
    const char* reason;
  } cases[] = {
      {"a share's entry", [](AccessList& l) { l.grants.push_back(test::everyone()); },
       "it also grants Everyone (S-1-1-0)"},
      {"taken from the parent", [](AccessList& l) { l.inheritsFromParent = true; },
       "it takes entries from its parent folder"},
      {"the user reads only",
       [](AccessList& l) {
         l.grants[0].fullControl = false;
         l.grants[0].name = "dealer (S-1-5-21-1)";
       },
       "dealer (S-1-5-21-1) has less than full control"},
      {"not passed on", [](AccessList& l) { l.grants[1].passedToContents = false; },
       "the entry for the system does not pass on to what the folder holds"},
      {"not this user", [](AccessList& l) { l.grants.erase(l.grants.begin()); }, "it does not grant this user"},
      {"nothing but others", [](AccessList& l) { l.grants = {test::everyone()}; }, "it also grants Everyone (S-1-1-0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAccessControl access;
    access.readBack = [&](const std::string&, AccessList& list) { c.change(list); };
    auto created = createPrivateFolder("/t/f", access);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().text, std::string("its access list is not the private one set: ") + c.reason);
  }
}

TEST(PrivateAccess, AListThatLetsInFewerThanSetIsKept) {
  // What Wine reads back of the private list: no entry for the administrators.
  FakeAccessControl access;
  access.readBack = [](const std::string&, AccessList& list) { list.grants.pop_back(); };
  auto created = createPrivateFolder("/t/f", access);
  ASSERT_TRUE(created.has_value()) << created.error().text;
  access.readBack = [](const std::string&, AccessList& list) { list.grants = {list.grants[0]}; };
  EXPECT_TRUE(checkPrivate("/t/f", ObjectKind::Folder, access).has_value());
}

TEST(PrivateAccess, AFileIsGivenEntriesThatPassNothingOnAndIsCheckedAfterwards) {
  FakeAccessControl access;
  ASSERT_TRUE(makePrivate("/t/app.msi", ObjectKind::File, access).has_value());
  EXPECT_EQ(access.operations(), (std::vector<std::string>{"set /t/app.msi", "read /t/app.msi"}));
  EXPECT_EQ(access.calls.at(0).kind, ObjectKind::File);
  for (const Grant& grant : access.calls.at(0).access->grants) EXPECT_FALSE(grant.passedToContents);

  // A file whose entries are passed on is no file's list: refused too.
  access.readBack = [](const std::string&, AccessList& list) { list.grants[2].passedToContents = true; };
  auto checked = checkPrivate("/t/app.msi", ObjectKind::File, access);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().text,
            "its access list is not the private one set: the entry for the administrators passes on to what a "
            "folder would hold");
}

TEST(PrivateAccess, AnExistingFolderIsTightenedOnlyWhenItIsNotPrivateAlready) {
  FakeAccessControl access;
  access.existing = {"/home/u/profile"};
  ASSERT_TRUE(keepFolderPrivate("/home/u/profile", access).has_value());
  EXPECT_EQ(access.operations(), (std::vector<std::string>{"create /home/u/profile", "read /home/u/profile"}));

  // Open to others: given the private list, then checked.
  access.calls.clear();
  access.held["/home/u/profile"] = privateAccess(ObjectKind::Folder);
  access.held["/home/u/profile"].grants.push_back(test::everyone());
  ASSERT_TRUE(keepFolderPrivate("/home/u/profile", access).has_value());
  EXPECT_EQ(access.operations(), (std::vector<std::string>{"create /home/u/profile", "read /home/u/profile",
                                                           "set /home/u/profile", "read /home/u/profile"}));

  // A system that does not keep what was set: refused.
  access.readBack = [](const std::string&, AccessList& list) { list.grants.push_back(test::everyone()); };
  auto kept = keepFolderPrivate("/home/u/profile", access);
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error().text, "its access list is not the private one set: it also grants Everyone (S-1-1-0)");
}

}  // namespace
}  // namespace zelvor

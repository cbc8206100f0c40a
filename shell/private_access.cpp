#include "shell/private_access.hpp"

#include <algorithm>

namespace zelvor {
namespace {

std::string principalName(Principal principal) {
  switch (principal) {
    case Principal::CurrentUser: return "this user";
    case Principal::System: return "the system";
    case Principal::Administrators: return "the administrators";
    case Principal::Other: break;
  }
  return "someone else";
}

std::string nameOf(const Grant& grant) { return grant.name.empty() ? principalName(grant.principal) : grant.name; }

const Grant* grantFor(const AccessList& list, Principal principal) {
  auto found = std::ranges::find(list.grants, principal, &Grant::principal);
  return found == list.grants.end() ? nullptr : &*found;
}

std::unexpected<Error> refused(const std::string& why) {
  return fail("its access list is not the private one set: " + why);
}

}  // namespace

AccessList privateAccess(ObjectKind kind) {
  const bool passed = kind == ObjectKind::Folder;
  return AccessList{{{Principal::CurrentUser, true, passed, {}},
                     {Principal::System, true, passed, {}},
                     {Principal::Administrators, true, passed, {}}},
                    false};
}

std::optional<std::string> accessMismatch(const AccessList& wanted, const AccessList& found) {
  if (found.inheritsFromParent && !wanted.inheritsFromParent) return "it takes entries from its parent folder";
  for (const Grant& grant : found.grants) {
    const Grant* expected = grant.principal == Principal::Other ? nullptr : grantFor(wanted, grant.principal);
    if (expected == nullptr) return "it also grants " + nameOf(grant);
    if (grant.fullControl != expected->fullControl) {
      return nameOf(grant) + (expected->fullControl ? " has less than full control" : " has full control");
    }
    if (grant.passedToContents != expected->passedToContents) {
      return "the entry for " + nameOf(grant) +
             (expected->passedToContents ? " does not pass on to what the folder holds"
                                         : " passes on to what a folder would hold");
    }
  }
  // Fewer principals than asked for keep no one else out less; only this
  // user, who must go on using the files, has to be there.
  for (const Grant& grant : wanted.grants) {
    if (grant.principal == Principal::CurrentUser && grantFor(found, grant.principal) == nullptr) {
      return "it does not grant " + nameOf(grant);
    }
  }
  return std::nullopt;
}

Result<bool> createPrivateFolder(const std::string& path, AccessControl& access) {
  auto created = access.createFolder(path, privateAccess(ObjectKind::Folder));
  if (!created || !*created) return created;
  if (auto held = checkPrivate(path, ObjectKind::Folder, access); !held) return std::unexpected(held.error());
  return true;
}

Result<void> makePrivate(const std::string& path, ObjectKind kind, AccessControl& access) {
  if (auto set = access.setAccess(path, kind, privateAccess(kind)); !set) return set;
  return checkPrivate(path, kind, access);
}

Result<void> checkPrivate(const std::string& path, ObjectKind kind, AccessControl& access) {
  auto found = access.readAccess(path);
  if (!found) return std::unexpected(found.error());
  if (auto why = accessMismatch(privateAccess(kind), *found)) return refused(*why);
  return {};
}

Result<void> keepFolderPrivate(const std::string& path, AccessControl& access) {
  auto created = createPrivateFolder(path, access);
  if (!created) return std::unexpected(created.error());
  if (*created) return {};
  auto found = access.readAccess(path);
  if (!found) return std::unexpected(found.error());
  if (!accessMismatch(privateAccess(ObjectKind::Folder), *found)) return {};
  return makePrivate(path, ObjectKind::Folder, access);
}

}  // namespace zelvor

// Access lists as Windows DACLs. A list is written as one allow entry per
// principal with every file right (a folder's entries inherited by files
// and folders made inside it), in a protected DACL, so nothing of the parent
// folder's list flows in. Read back, every entry is reported as it stands:
// whom it is for (by SID), whether it allows everything, whether it is
// inherited or passed on; anything the three principals do not account for
// is someone else.
//
// Wine 8 keeps no DACL: it turns a list into the file's mode bits (this
// user's entry into the owner's, Everyone's into the others') and makes one
// up from them when asked, with an entry for the system, none for the
// administrators, and no protection. Its read-back shows what the mode lets
// in, not what was written.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/file_handle.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/private_access.hpp"

namespace zelvor {
namespace {

using windows::Handle;

std::unexpected<Error> systemFailure(DWORD code) { return fail(windows::systemMessage(code)); }

// A SID in a buffer of its own.
using Sid = std::vector<DWORD>;

PSID sidPointer(const Sid& sid) { return const_cast<DWORD*>(sid.data()); }

Result<Sid> wellKnownSid(WELL_KNOWN_SID_TYPE type) {
  Sid sid(SECURITY_MAX_SID_SIZE / sizeof(DWORD) + 1);
  DWORD size = static_cast<DWORD>(sid.size() * sizeof(DWORD));
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return systemFailure(GetLastError());
  return sid;
}

Result<Sid> currentUserSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return systemFailure(GetLastError());
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  std::vector<DWORD> buffer(size / sizeof(DWORD) + 1);
  if (!GetTokenInformation(raw, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &size))
    return systemFailure(GetLastError());
  const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  Sid sid(GetLengthSid(user) / sizeof(DWORD) + 1);
  if (!CopySid(static_cast<DWORD>(sid.size() * sizeof(DWORD)), sid.data(), user)) return systemFailure(GetLastError());
  return sid;
}

// The three principals' SIDs, read once per call: the user's is the
// process token's, which a thread impersonating someone else does not change.
struct KnownSids {
  Sid user, system, administrators;

  static Result<KnownSids> read() {
    auto user = currentUserSid();
    if (!user) return std::unexpected(user.error());
    auto system = wellKnownSid(WinLocalSystemSid);
    if (!system) return std::unexpected(system.error());
    auto administrators = wellKnownSid(WinBuiltinAdministratorsSid);
    if (!administrators) return std::unexpected(administrators.error());
    return KnownSids{std::move(*user), std::move(*system), std::move(*administrators)};
  }

  [[nodiscard]] const Sid* of(Principal principal) const {
    switch (principal) {
      case Principal::CurrentUser: return &user;
      case Principal::System: return &system;
      case Principal::Administrators: return &administrators;
      case Principal::Other: break;
    }
    return nullptr;
  }
};

// "Everyone (S-1-1-0)", or the SID alone when it names no account.
std::string sidName(PSID sid) {
  std::string text;
  LPWSTR sidText = nullptr;
  if (ConvertSidToStringSidW(sid, &sidText)) {
    text = windows::utf8FromWide(sidText).value_or(std::string());
    LocalFree(sidText);
  }
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    const std::string account = windows::utf8FromWide(name).value_or(std::string());
    if (!account.empty()) text = text.empty() ? account : account + " (" + text + ")";
  }
  return text.empty() ? "an unnamed account" : text;
}

// The DACL of `access`, as the buffer that holds it. A principal whose SID
// another has already (the user who is the system) gets one entry.
Result<std::vector<DWORD>> daclFor(const AccessList& access, ObjectKind kind, const KnownSids& sids) {
  std::vector<const Sid*> entries;
  for (const Grant& grant : access.grants) {
    const Sid* sid = sids.of(grant.principal);
    if (sid == nullptr || !grant.fullControl)
      return fail("an access list holds only full control for known principals");
    bool seen = false;
    for (const Sid* other : entries) seen = seen || EqualSid(sidPointer(*other), sidPointer(*sid));
    if (!seen) entries.push_back(sid);
  }
  DWORD size = sizeof(ACL);
  for (const Sid* sid : entries) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sidPointer(*sid));
  std::vector<DWORD> buffer(size / sizeof(DWORD) + 1);
  auto* acl = reinterpret_cast<PACL>(buffer.data());
  if (!InitializeAcl(acl, static_cast<DWORD>(buffer.size() * sizeof(DWORD)), ACL_REVISION))
    return systemFailure(GetLastError());
  const DWORD inheritance = kind == ObjectKind::Folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
  for (const Sid* sid : entries) {
    if (!AddAccessAllowedAceEx(acl, ACL_REVISION, inheritance, FILE_ALL_ACCESS, sidPointer(*sid)))
      return systemFailure(GetLastError());
  }
  return buffer;
}

// What one entry of a DACL grants, for each principal whose SID it names
// (the user who is the system is both), or for someone else.
void describeEntry(const ACE_HEADER* header, const KnownSids& sids, AccessList& list) {
  if ((header->AceFlags & INHERITED_ACE) != 0) list.inheritsFromParent = true;
  const bool allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
  if (!allows && header->AceType != ACCESS_DENIED_ACE_TYPE) {
    list.grants.push_back({Principal::Other, false, false, "an entry of type " + std::to_string(header->AceType)});
    return;
  }
  // Allowed and denied entries share their layout: header, mask, SID.
  const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
  const PSID sid = const_cast<DWORD*>(&ace->SidStart);
  const bool full = allows && ((ace->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS || (ace->Mask & GENERIC_ALL) != 0);
  const bool passed =
      (header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) == (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  const bool onlyForContents = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
  bool known = false;
  if (!onlyForContents) {
    for (const Principal principal : {Principal::CurrentUser, Principal::System, Principal::Administrators}) {
      if (!EqualSid(sidPointer(*sids.of(principal)), sid)) continue;
      known = true;
      list.grants.push_back(
          {principal, full, passed, allows ? sidName(sid) : "nothing to " + sidName(sid) + " (a denial)"});
    }
  }
  if (!known) {
    std::string name = allows ? sidName(sid) : "nothing to " + sidName(sid) + " (a denial)";
    if (onlyForContents) name += ", for what the folder holds";
    list.grants.push_back({Principal::Other, full, passed, std::move(name)});
  }
}

class WindowsAccessControl final : public AccessControl {
 public:
  Result<bool> createFolder(const std::string& path, const AccessList& access) override {
    auto sids = KnownSids::read();
    if (!sids) return std::unexpected(sids.error());
    auto dacl = daclFor(access, ObjectKind::Folder, *sids);
    if (!dacl) return std::unexpected(dacl.error());
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(dacl->data()), FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED,
                                      access.inheritsFromParent ? 0 : SE_DACL_PROTECTED))
      return systemFailure(GetLastError());
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    if (CreateDirectoryW(windows::wideFromUtf8(path).c_str(), &attributes)) return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
    return systemFailure(GetLastError());
  }

  Result<void> setAccess(const std::string& path, ObjectKind kind, const AccessList& access) override {
    auto sids = KnownSids::read();
    if (!sids) return std::unexpected(sids.error());
    auto dacl = daclFor(access, kind, *sids);
    if (!dacl) return std::unexpected(dacl.error());
    auto handle = windows::openAsItself(windows::wideFromUtf8(path), WRITE_DAC | READ_CONTROL);
    if (!handle) return std::unexpected(handle.error());
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (access.inheritsFromParent ? UNPROTECTED_DACL_SECURITY_INFORMATION : PROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD status = SetSecurityInfo(handle->get(), SE_FILE_OBJECT, what, nullptr, nullptr,
                                         reinterpret_cast<PACL>(dacl->data()), nullptr);
    if (status != ERROR_SUCCESS) return systemFailure(status);
    return {};
  }

  Result<AccessList> readAccess(const std::string& path) override {
    auto sids = KnownSids::read();
    if (!sids) return std::unexpected(sids.error());
    auto handle = windows::openAsItself(windows::wideFromUtf8(path), READ_CONTROL);
    if (!handle) return std::unexpected(handle.error());
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetSecurityInfo(handle->get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &dacl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) return systemFailure(status);
    std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
    // Whether the list is protected is not read back, only whether entries
    // came from the parent: Wine, which keeps mode bits alone, never says a
    // list is protected, and an unprotected one takes no parent's entries
    // until someone allowed to change this one passes them on.
    AccessList list;
    if (dacl == nullptr) {
      list.grants.push_back({Principal::Other, true, true, "everyone (no access list at all)"});
      return list;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) return systemFailure(GetLastError());
      describeEntry(static_cast<const ACE_HEADER*>(ace), *sids, list);
    }
    return list;
  }
};

}  // namespace

AccessControl& systemAccessControl() {
  static WindowsAccessControl control;
  return control;
}

}  // namespace zelvor

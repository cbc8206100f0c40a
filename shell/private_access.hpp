// Files only this user may reach: the update's folder and installer, and the
// web profile. The rule of who that is lives here, and so does the check
// that the system holds what was set, read back after every change: a
// folder that quietly took its parent's access list (a redirected temporary
// folder on a share, say) is refused instead of trusted. The backend's
// `AccessControl` only translates between this list and the system's own
// (an access list on Windows, mode bits on POSIX systems).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/error.hpp"

namespace zelvor {

// Who an entry of an access list is for. `Other` is anyone else: a group, a
// share's users, everyone; `Grant::name` then says whom.
enum class Principal { CurrentUser, System, Administrators, Other };

struct Grant {
  Principal principal = Principal::Other;
  bool fullControl = false;       // every right on the object, nothing denied
  bool passedToContents = false;  // a folder's entry that what it holds inherits
  std::string name;               // the system's name for the principal, for texts

  friend bool operator==(const Grant&, const Grant&) = default;
};

struct AccessList {
  std::vector<Grant> grants;
  // Set: the list is open to the parent folder's entries. Read back: some
  // entries came from there.
  bool inheritsFromParent = false;
};

enum class ObjectKind { Folder, File };

// The private list: this user, the system and the administrators, each with
// full control and nothing else; taken from no parent. A folder passes its
// entries on, so what is made inside it is private as well.
AccessList privateAccess(ObjectKind kind);

// Why `found` lets in more than `wanted` does, in words ("it also grants
// Everyone"), or nothing when it does not: an entry for anyone `wanted` does
// not name, other rights or inheritance than asked for, an entry inherited
// from the parent folder, or no entry for this user all count. An entry of
// `wanted` for the system or the administrators may be missing: that keeps
// out more, not fewer (and systems that cannot hold it, such as Wine, which
// keeps only mode bits, drop it).
std::optional<std::string> accessMismatch(const AccessList& wanted, const AccessList& found);

// The system's side, for paths in UTF-8. Never follows a link at the last
// component: a link is refused. Error texts are the system's.
class AccessControl {
 public:
  virtual ~AccessControl() = default;
  // Creates the folder `path` with exactly `access`. False when something of
  // that name exists already.
  virtual Result<bool> createFolder(const std::string& path, const AccessList& access) = 0;
  // Replaces the access list of the file or folder at `path` with `access`.
  virtual Result<void> setAccess(const std::string& path, ObjectKind kind, const AccessList& access) = 0;
  // What the system holds for `path` now.
  virtual Result<AccessList> readAccess(const std::string& path) = 0;
};

// The running system's, from the backend this build links.
AccessControl& systemAccessControl();

// The functions below name no path in their error texts: the system's text,
// or "its access list is not the private one set: " and the mismatch.

// Creates the folder `path` with the private list and checks it: false when
// something of that name exists already; an error for every other failure,
// a list read back that differs included.
Result<bool> createPrivateFolder(const std::string& path, AccessControl& access = systemAccessControl());

// Gives the existing `path` the private list, then checks it.
Result<void> makePrivate(const std::string& path, ObjectKind kind, AccessControl& access = systemAccessControl());

// Checks that `path` holds the private list, as after a move.
Result<void> checkPrivate(const std::string& path, ObjectKind kind, AccessControl& access = systemAccessControl());

// The folder `path` private, whether new or not: created so, or an existing
// one that holds another list given the private one (and checked).
Result<void> keepFolderPrivate(const std::string& path, AccessControl& access = systemAccessControl());

}  // namespace zelvor

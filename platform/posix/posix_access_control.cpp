// Access lists as POSIX mode bits. The private list is the owner's bits
// alone (0700 for a folder, 0600 for a file); the system and the
// administrators are root, whom no mode keeps out, so they are always
// granted. Read back, group and other bits are grants to someone else. A
// mode cannot pass anything on to a folder's contents: what is made inside
// is kept out of reach by the folder itself, so the list's `passedToContents`
// is read back as it was asked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/fd.hpp"
#include "shell/private_access.hpp"

namespace zelvor {
namespace {

using posix::Fd;

std::unexpected<Error> systemFailure(int code) { return fail(posix::systemText(code)); }

// The only lists a mode can hold: the owner's bits, granted in full or not at all.
Result<mode_t> modeFor(const AccessList& access, ObjectKind kind) {
  bool owner = false;
  for (const Grant& grant : access.grants) {
    if (grant.principal == Principal::CurrentUser && grant.fullControl) {
      owner = true;
    } else if (grant.principal == Principal::Other || !grant.fullControl) {
      return fail("mode bits cannot hold this access list");
    }
  }
  if (!owner) return mode_t{0};
  return kind == ObjectKind::Folder ? mode_t{0700} : mode_t{0600};
}

Result<Fd> openAsItself(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return systemFailure(errno);
  return fd;
}

class PosixAccessControl final : public AccessControl {
 public:
  Result<bool> createFolder(const std::string& path, const AccessList& access) override {
    auto mode = modeFor(access, ObjectKind::Folder);
    if (!mode) return std::unexpected(mode.error());
    if (::mkdir(path.c_str(), *mode) == 0) return true;
    if (errno == EEXIST) return false;
    return systemFailure(errno);
  }

  Result<void> setAccess(const std::string& path, ObjectKind kind, const AccessList& access) override {
    auto mode = modeFor(access, kind);
    if (!mode) return std::unexpected(mode.error());
    auto fd = openAsItself(path);
    if (!fd) return std::unexpected(fd.error());
    if (::fchmod(fd->get(), *mode) != 0) return systemFailure(errno);
    return {};
  }

  Result<AccessList> readAccess(const std::string& path) override {
    auto fd = openAsItself(path);
    if (!fd) return std::unexpected(fd.error());
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return systemFailure(errno);
    const bool folder = S_ISDIR(info.st_mode);
    const mode_t full = folder ? 0700 : 0600;
    AccessList list;
    const bool ours = info.st_uid == ::geteuid();
    if ((info.st_mode & 0700) != 0) {
      list.grants.push_back({ours ? Principal::CurrentUser : Principal::Other, (info.st_mode & full) == full, folder,
                             ours ? std::string() : "the owner, user " + std::to_string(info.st_uid)});
    }
    if ((info.st_mode & 0070) != 0) {
      list.grants.push_back({Principal::Other, false, folder, "group " + std::to_string(info.st_gid)});
    }
    if ((info.st_mode & 0007) != 0) list.grants.push_back({Principal::Other, false, folder, "every other user"});
    list.grants.push_back({Principal::System, true, folder, {}});
    list.grants.push_back({Principal::Administrators, true, folder, {}});
    return list;
  }
};

}  // namespace

AccessControl& systemAccessControl() {
  static PosixAccessControl control;
  return control;
}

}  // namespace zelvor

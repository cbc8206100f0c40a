// The folder writer on POSIX systems: every step is opened with openat from a
// handle on its parent and O_NOFOLLOW, so no link is ever followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/fd.hpp"
#include "shell/folder_writer.hpp"

namespace zelvor {
namespace {

using posix::Fd;

std::unexpected<Error> systemFailure(int code) { return fail(posix::systemText(code)); }

class PosixFileWriter final : public FileWriter {
 public:
  explicit PosixFileWriter(Fd fd) : fd_(std::move(fd)) {}

  Result<void> write(const char* data, std::size_t size) override {
    // Counts the bytes already accepted, because write may take fewer than asked. With size 10 and
    // a first call that takes 6, the next one starts at data + 6 and asks for 4.
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = ::write(fd_.get(), data + written, size - written);
      if (n < 0) {
        // A signal arrived before any byte was written, so the same range is tried again.
        if (errno == EINTR) continue;
        return systemFailure(errno);
      }
      written += static_cast<std::size_t>(n);
    }
    return {};
  }

  Result<void> setPermissions(unsigned mode) override {
    // fchmod works on the open descriptor, so the name is not looked up again, and unlike the mode
    // given to openat it is not reduced by the umask.
    if (::fchmod(fd_.get(), static_cast<mode_t>(mode)) != 0) return systemFailure(errno);
    return {};
  }

 private:
  Fd fd_;
};

class PosixFolderWriter final : public FolderWriter {
 public:
  explicit PosixFolderWriter(Fd fd) : fd_(std::move(fd)) {}

  Result<std::unique_ptr<FolderWriter>> enter(std::string_view name) override {
    const std::string component(name);
    // An existing entry is accepted here whatever its kind; the openat below then fails unless it
    // is a real directory.
    if (::mkdirat(fd_.get(), component.c_str(), 0755) != 0 && errno != EEXIST) return systemFailure(errno);
    Fd next(::openat(fd_.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return systemFailure(errno);
    // The new writer owns its own descriptor, so it does not depend on this one staying alive.
    return std::make_unique<PosixFolderWriter>(std::move(next));
  }

  Result<std::unique_ptr<FileWriter>> create(std::string_view name) override {
    const std::string component(name);
    // 0600 applies only when the file is new. An existing file is emptied and keeps its mode until
    // setPermissions changes it.
    Fd out(::openat(fd_.get(), component.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return systemFailure(errno);
    return std::make_unique<PosixFileWriter>(std::move(out));
  }

 private:
  Fd fd_;
};

}  // namespace

Result<std::unique_ptr<FolderWriter>> openFolderWriter(const std::string& folder) {
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) return systemFailure(errno);
  return std::make_unique<PosixFolderWriter>(std::move(root));
}

}  // namespace zelvor

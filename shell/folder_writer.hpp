// The "write only inside this folder" seam: a folder opened once, below which
// files and folders are created without ever following a link, so a link
// planted in the folder by anyone else can never redirect a write outside it.
// The updater unpacks packages through it. Names are single path components,
// already checked by the caller; texts of failures are the system's own.
// Implemented per platform (platform/posix/ here).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "shell/error.hpp"

namespace zelvor {

class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Appends all of `size` bytes.
  virtual Result<void> write(const char* data, std::size_t size) = 0;
  // Sets the permission bits an archive recorded (Unix mode bits, already
  // limited by the caller); systems without such bits ignore them.
  virtual Result<void> setPermissions(unsigned mode) = 0;
};

class FolderWriter {
 public:
  virtual ~FolderWriter() = default;
  // The folder `name` inside this one, created when missing and entered
  // without following a link. Error text: the system's.
  virtual Result<std::unique_ptr<FolderWriter>> enter(std::string_view name) = 0;
  // Creates `name` inside this folder, or empties it when it is a file
  // already; never through a link. Error text: the system's.
  virtual Result<std::unique_ptr<FileWriter>> create(std::string_view name) = 0;
};

// Opens `folder` (UTF-8) for writing inside it; the folder itself must not be
// a link. Error text: the system's.
Result<std::unique_ptr<FolderWriter>> openFolderWriter(const std::string& folder);

}  // namespace zelvor

// Unpacking a verified update package: a fresh temporary folder per attempt,
// and the archive extracted into it from memory. Runs on a task-runner worker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/private_access.hpp"
#include "updater/update_error.hpp"

namespace zelvor::updater {

// Creates "<parent>/.tmp" + 6 random characters [A-Za-z0-9], so a folder that
// already exists is never taken over: a name in use is drawn again. The folder
// gets the private access list, whatever `parent` would pass on, and is
// checked to hold it. Failure, a folder that does not hold it included, gives
// `Io`; such a folder stays, and nothing is unpacked into it.
UpdateResult<std::string> createUnpackFolder(const std::string& parent, AccessControl& access = systemAccessControl());

// Extracts every entry in archive order into `folder`. Names must be UTF-8 and
// relative without parent-folder parts; folders are entries ending in "/";
// every other entry, links included, becomes a regular file; CRCs are checked.
// An archive that would unpack to more than 256 MiB and more than 64 times its
// own size is refused, before anything is written when its declared sizes say
// so. Any fault gives `HostApi`; entries extracted before it stay.
UpdateResult<void> extractArchive(std::string_view archiveBytes, const std::string& folder);

// Why an entry name would lead outside the folder, or nothing when it is safe.
// Backslashes count as separators, as they do where the package is meant to run.
std::optional<std::string> unsafeEntryNameReason(std::string_view name);

}  // namespace zelvor::updater

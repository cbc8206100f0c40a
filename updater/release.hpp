// The release description that the update server answers a check with, and
// the version rule that decides whether it is an update at all.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/semver.hpp"
#include "shell/url.hpp"
#include "updater/rfc3339.hpp"
#include "updater/update_error.hpp"

namespace zelvor::updater {

struct ReleasePlatformEntry {
  Url url;
  std::string signature;  // base64 of the package's minisign signature file
  bool withElevatedTask = false;
};

using PlatformEntries = std::map<std::string, ReleasePlatformEntry, std::less<>>;

struct UpdateRelease {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<DateTimeWithOffset> pubDate;
  // Single form: one entry for whoever asks; per-platform form: keyed by platform.
  std::variant<ReleasePlatformEntry, PlatformEntries> download;

  // The entry this platform would install, or nullptr when a per-platform
  // description does not list the key.
  [[nodiscard]] const ReleasePlatformEntry* entryFor(std::string_view platformKey) const;
};

// Reads a parsed response body; every rejection is a ReleaseJson error.
UpdateResult<UpdateRelease> parseRelease(const nlohmann::json& value);

// Strictly greater, with build metadata deciding between otherwise equal
// versions (so 1.0.0+1 is newer than 1.0.0): an equal or lower version is
// never offered.
bool releaseIsNewer(const SemVer& releaseVersion, const SemVer& currentVersion);

}  // namespace zelvor::updater

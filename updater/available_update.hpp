// The result of a successful update check, handed to the download and to the flows.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/semver.hpp"
#include "shell/url.hpp"
#include "updater/rfc3339.hpp"

namespace zelvor::updater {

using HttpHeader = std::pair<std::string, std::string>;

struct AvailableUpdate {
  bool shouldUpdate = false;
  std::string version;  // canonical text, leading "v" gone
  SemVer currentVersion;
  std::optional<DateTimeWithOffset> date;
  std::optional<std::string> body;
  Url downloadUrl;
  std::string signature;
  bool withElevatedTask = false;
  std::vector<HttpHeader> headers;  // the check's request headers without "Accept"
};

}  // namespace zelvor::updater

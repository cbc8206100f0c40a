// The update check: asks each configured endpoint in turn for a release
// description and turns the first one read into an AvailableUpdate.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/app_definition.hpp"
#include "shell/semver.hpp"
#include "updater/available_update.hpp"
#include "updater/http_client.hpp"
#include "updater/update_error.hpp"
#include "updater/update_platform.hpp"

namespace zelvor::updater {

// The most a release description may hold, decoded: real ones hold a few
// kilobytes, and an answer past this is refused before it can fill memory.
inline constexpr std::uint64_t kMaxReleaseDescriptionBytes = std::uint64_t{4} << 20;
// The deepest nesting of lists and objects the body's reader follows; a
// description needs three levels.
inline constexpr std::size_t kMaxJsonNesting = 128;

// Synchronous and blocking: the caller runs it on a task-runner worker, never
// on the UI thread. Holds no state between runs; two checks send two sets of
// requests. Asks about the platform this program was built for.
UpdateResult<AvailableUpdate> runCheck(const UpdaterSettings& settings, const SemVer& currentVersion);
// The same with the HTTP client's settings given (HttpClientSettings::forUpdater
// plus, say, an observer of the routes taken) and the platform to ask about.
UpdateResult<AvailableUpdate> runCheck(const UpdaterSettings& settings, const SemVer& currentVersion,
                                       const HttpClientSettings& client,
                                       UpdatePlatform platform = UpdatePlatform::ofThisBuild());

// An endpoint's stored URL text, percent-decoded as a whole ("%" plus two hex
// digits becomes that byte, any other "%" stays) and read as UTF-8 with each
// invalid sequence replaced by U+FFFD.
std::string decodeEndpointText(std::string_view stored);

// Fills "{{current_version}}", then "{{target}}", then "{{arch}}" in a decoded endpoint.
std::string fillEndpointPlaceholders(std::string text, const SemVer& currentVersion,
                                     UpdatePlatform platform = UpdatePlatform::ofThisBuild());

// A response body read as JSON; a failure describes the fault and where it
// is ("EOF while parsing a value at line 1 column 0", "recursion limit
// exceeded at line 1 column 129" past kMaxJsonNesting), or says that the
// reader ran out of memory.
Result<nlohmann::json> parseJsonBody(std::string_view body);

}  // namespace zelvor::updater

// What the update flows say: the five event names, the status, availability
// and progress payloads (keys in this order, as the page reads them), and the
// two question boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/json_values.hpp"
#include "shell/platform.hpp"
#include "updater/available_update.hpp"

namespace zelvor::updater {

inline constexpr std::string_view kCheckUpdateEvent = "host://update";
inline constexpr std::string_view kUpdateAvailableEvent = "host://update-available";
inline constexpr std::string_view kInstallUpdateEvent = "host://update-install";
inline constexpr std::string_view kStatusUpdateEvent = "host://update-status";
inline constexpr std::string_view kDownloadProgressEvent = "host://update-download-progress";

inline constexpr std::string_view kStatusPending = "PENDING";
inline constexpr std::string_view kStatusDownloaded = "DOWNLOADED";
inline constexpr std::string_view kStatusDone = "DONE";
inline constexpr std::string_view kStatusUpToDate = "UPTODATE";
inline constexpr std::string_view kStatusError = "ERROR";

// {"status": status, "error": error or null}
bridge::Json statusPayload(std::string_view status, const std::optional<std::string>& error);
// {"version", "date" (the date text or null), "body" ("" without notes)}
bridge::Json availabilityPayload(const AvailableUpdate& update);
// {"chunkLength", "contentLength" (null when the server announced none)}
bridge::Json progressPayload(std::size_t chunkLength, std::optional<std::uint64_t> contentLength);

// The offer of a newer version; the release notes go in exactly as received.
QuestionBoxRequest offerBox(std::string_view productName, const AvailableUpdate& update);
// After an installation that started no installer.
QuestionBoxRequest restartBox();

}  // namespace zelvor::updater

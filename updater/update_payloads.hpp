// What the update flows say: the five event names, the status, availability
// and progress payloads (keys in this order, as the page reads them), and the
// two question boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/host_event_names.hpp"
#include "bridge/json_values.hpp"
#include "shell/platform.hpp"
#include "updater/available_update.hpp"

namespace zelvor::updater {

inline constexpr std::string_view kCheckUpdateEvent = bridge::hostEventName("CHECK_UPDATE");
inline constexpr std::string_view kUpdateAvailableEvent = bridge::hostEventName("UPDATE_AVAILABLE");
inline constexpr std::string_view kInstallUpdateEvent = bridge::hostEventName("INSTALL_UPDATE");
inline constexpr std::string_view kStatusUpdateEvent = bridge::hostEventName("STATUS_UPDATE");
inline constexpr std::string_view kDownloadProgressEvent = bridge::hostEventName("DOWNLOAD_PROGRESS");

inline constexpr std::string_view kStatusPending = bridge::updateStatus("PENDING");
inline constexpr std::string_view kStatusDownloaded = bridge::updateStatus("DOWNLOADED");
inline constexpr std::string_view kStatusDone = bridge::updateStatus("DONE");
inline constexpr std::string_view kStatusUpToDate = bridge::updateStatus("UPTODATE");
inline constexpr std::string_view kStatusError = bridge::updateStatus("ERROR");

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

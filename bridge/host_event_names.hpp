// The host's event names as the page knows them (`HostEventName` in the page
// API bundle), who sends each and what its payload holds, and the statuses
// of the update-status payload. The window events, the update flows and the
// page API reference all take them from here.
#pragma once

#include <array>
#include <string_view>

namespace zelvor::bridge {

struct HostEventEntry {
  std::string_view key;  // its key in `HostEventName`
  std::string_view name;
  std::string_view sentBy;
  std::string_view payload;  // Markdown: what the envelope's `payload` holds
};

inline constexpr std::array<HostEventEntry, 18> kHostEvents = {{
    {"WINDOW_RESIZED", "host://resize", "the host, for the window",
     "object `width`, `height`: the new client-area size in physical pixels"},
    {"WINDOW_MOVED", "host://move", "the host, for the window",
     "object `x`, `y`: the window's new position in physical pixels"},
    {"WINDOW_CLOSE_REQUESTED", "host://close-requested", "the host, for the window", "null"},
    {"WINDOW_CREATED", "host://window-created", "never sent by this host", "none"},
    {"WINDOW_DESTROYED", "host://destroyed", "the host, for the window", "null"},
    {"WINDOW_FOCUS", "host://focus", "the host, for the window", "null"},
    {"WINDOW_BLUR", "host://blur", "the host, for the window", "null"},
    {"WINDOW_SCALE_FACTOR_CHANGED", "host://scale-change", "the host, for the window",
     "object `scaleFactor` (number), `size` (object `width`, `height` in physical pixels)"},
    {"WINDOW_THEME_CHANGED", "host://theme-changed", "the host, for the window", "\"light\" or \"dark\""},
    {"WINDOW_FILE_DROP", "host://file-drop", "the host, for the window", "array of the dropped items' full paths"},
    {"WINDOW_FILE_DROP_HOVER", "host://file-drop-hover", "the host, for the window",
     "array of the dragged items' full paths"},
    {"WINDOW_FILE_DROP_CANCELLED", "host://file-drop-cancelled", "the host, for the window", "null"},
    {"MENU", "host://menu", "never sent here: the window has no menu", "the chosen item's id, a string"},
    {"CHECK_UPDATE", "host://update", "the page; the host's update flow listens", "ignored"},
    {"UPDATE_AVAILABLE", "host://update-available", "the host's update flow",
     "object `version` (string), `date` (string or null), `body` (string, \"\" without release notes)"},
    {"INSTALL_UPDATE", "host://update-install", "the page; the host's update flow listens", "ignored"},
    {"STATUS_UPDATE", "host://update-status", "the host's update flow",
     "object `status` (one of the update statuses), `error` (the failure text for \"ERROR\", else null)"},
    {"DOWNLOAD_PROGRESS", "host://update-download-progress", "the host's update flow",
     "object `chunkLength` (bytes in this piece, at most 16384), `contentLength` (the announced size, or null)"},
}};

// The name under `key`; a key the table lacks does not compile.
consteval std::string_view hostEventName(std::string_view key) {
  for (const HostEventEntry& entry : kHostEvents)
    if (entry.key == key) return entry.name;
  throw "no host event has this key";
}

struct UpdateStatusEntry {
  std::string_view value;
  std::string_view meaning;
};

inline constexpr std::array<UpdateStatusEntry, 5> kUpdateStatuses = {{
    {"PENDING", "an installation was asked for and the download is starting"},
    {"DOWNLOADED", "the whole package has arrived; verification and installation follow"},
    {"DONE", "the installation finished without starting an installer"},
    {"UPTODATE", "the check found no newer version"},
    {"ERROR", "a check or an installation failed; `error` holds the text"},
}};

// `value` itself; a status the table lacks does not compile.
consteval std::string_view updateStatus(std::string_view value) {
  for (const UpdateStatusEntry& entry : kUpdateStatuses)
    if (entry.value == value) return entry.value;
  throw "no update status has this value";
}

}  // namespace zelvor::bridge

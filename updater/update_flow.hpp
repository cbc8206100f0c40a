// The two update flows, chosen once at start by `showDialog`:
// - the prompt flow checks at start (and whenever the page emits
//   "host://update"), offers a newer version in a question box and installs
//   it on Yes; the page hears only of failures, as "ERROR" statuses;
// - the page-driven flow checks when the page asks, reports availability,
//   progress and status as host events, and installs when the page emits
//   "host://update-install".
// Events reach the pages only through `bridge::HostEvents`, boxes only
// through the question-box seam (`askQuestion`), so the flows run the same
// against the real window and against a test platform.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/host_events.hpp"
#include "shell/app_core.hpp"
#include "updater/available_update.hpp"

namespace zelvor::updater {

// The install listener armed by the latest page-driven check that found a
// newer version.
struct ArmedInstall {
  std::mutex mutex;
  std::optional<std::uint32_t> listenerId;
};

// What every flow works with. Tasks hold it; host listeners hold it weakly.
struct UpdaterApp {
  std::shared_ptr<AppCore> core;
  std::shared_ptr<bridge::HostEvents> events;
  std::shared_ptr<ArmedInstall> armedInstall = std::make_shared<ArmedInstall>();
};

// How long the prompt flow's start-up check waits for the first page to
// finish loading before it goes ahead without it.
inline constexpr std::chrono::milliseconds kStartupCheckDelay{2000};

// UI thread, once, after the main window exists and before the loop runs.
// Registers the chosen flow's "host://update" listener (and, in the prompt
// flow, starts the first check as a task, whose network work begins once the
// first page has finished loading or `startupCheckDelay` has passed); does
// nothing when the updater is not active. Returns at once.
void startUpdater(const std::shared_ptr<AppCore>& core, const std::shared_ptr<bridge::HostEvents>& events,
                  std::chrono::milliseconds startupCheckDelay = kStartupCheckDelay);

// Task-runner workers: each blocks its worker while it talks to the server,
// waits for a box or installs. They return when the flow has ended; they do
// not return when an installer was started or the application restarted.
void checkWithPrompt(const UpdaterApp& app);
void checkWithEvents(const UpdaterApp& app);
void installWithEvents(const UpdaterApp& app, const AvailableUpdate& update);

// Any thread. Broadcasts {"status", "error"} under "host://update-status" to
// every window and posts the matching updater notification; delivery
// failures are ignored.
void sendStatus(const UpdaterApp& app, std::string_view status, const std::optional<std::string>& error);

}  // namespace zelvor::updater

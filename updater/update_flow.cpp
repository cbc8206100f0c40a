#include "updater/update_flow.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>

#include "shell/diagnostics.hpp"
#include "shell/question_box.hpp"
#include "shell/task_faults.hpp"
#include "shell/task_runner.hpp"
#include "updater/download_and_install.hpp"
#include "updater/restart.hpp"
#include "updater/update_check.hpp"
#include "updater/update_payloads.hpp"

namespace zelvor::updater {
namespace {

using bridge::Json;

// Host listeners live in the bridge host's table, which the application
// core's windows keep alive: they hold the flow's parts weakly.
struct WeakUpdaterApp {
  std::weak_ptr<AppCore> core;
  std::weak_ptr<bridge::HostEvents> events;
  std::shared_ptr<ArmedInstall> armedInstall;

  explicit WeakUpdaterApp(const UpdaterApp& app) : core(app.core), events(app.events), armedInstall(app.armedInstall) {}

  [[nodiscard]] std::optional<UpdaterApp> lock() const {
    auto c = core.lock();
    auto e = events.lock();
    if (!c || !e) return std::nullopt;
    return UpdaterApp{std::move(c), std::move(e), armedInstall};
  }
};

// The same content as an updater notification, then to every window. The
// notification is queued first: a page that reacts to the event starts work
// on another task (an install after an availability), whose notifications
// must not overtake this one.
void emitAndNotify(const UpdaterApp& app, std::string_view name, const Json& payload) {
  if (auto text = bridge::compactJson(payload)) app.events->postUpdaterNotification(std::string(name), *text);
  (void)app.events->emitToAll(std::nullopt, std::string(name), payload);
}

void diagnostic(const char* text) { writeDiagnostic(text); }

// A flow that throws ends as a failed flow does, with an "ERROR" status. Its
// text is the exception's in the `Io` form (between backticks): what throws
// here is the process running out of a resource, memory above all.
template <typename Body>
void reportingExceptions(const UpdaterApp& app, std::string_view flow, Body&& body) {
  runTurningExceptionsIntoFailures(flow, std::forward<Body>(body), [&app](const std::string& text) {
    sendStatus(app, kStatusError, ioError(text).text);
  });
}

UpdateResult<AvailableUpdate> check(const UpdaterApp& app) {
  TaskRunner::BlockingRegion blocking;
  return runCheck(app.core->definition().updater, app.core->definition().version);
}

UpdateResult<InstallOutcome> install(const UpdaterApp& app, const AvailableUpdate& update, const OnChunk& onChunk,
                                     const OnDownloaded& onDownloaded) {
  TaskRunner::BlockingRegion blocking;
  return downloadAndInstall(update, app.core->definition().updater, onChunk, onDownloaded);
}

// Yes only when the accepting button was pressed; a box that could not be
// shown counts as No. Owned by the registry's first window, or by none.
bool ask(const UpdaterApp& app, QuestionBoxRequest request) {
  auto windows = app.core->windows().snapshot();
  std::shared_ptr<Window> owner = windows.empty() ? nullptr : windows.front();
  TaskRunner::BlockingRegion blocking;
  auto answer = askQuestion(*app.core, std::move(owner), std::move(request));
  return answer.value_or(false);
}

// The newest offer replaces the install listener of an earlier check, so one
// install request starts one installation, of the newest version found
// (rather than one per check that ever found an update).
void armInstall(const UpdaterApp& app, const AvailableUpdate& update) {
  const auto& armed = app.armedInstall;
  std::lock_guard lock(armed->mutex);
  if (armed->listenerId) app.events->unlistenHost(*armed->listenerId);
  armed->listenerId =
      app.events->onceHost(std::string(kInstallUpdateEvent), std::nullopt,
                           [weak = WeakUpdaterApp(app), update](std::uint32_t id, const std::optional<std::string>&) {
                             {
                               std::lock_guard fired(weak.armedInstall->mutex);
                               if (weak.armedInstall->listenerId == id) weak.armedInstall->listenerId.reset();
                             }
                             auto live = weak.lock();
                             if (!live) return;
                             live->core->spawnTask([app = *live, update] { installWithEvents(app, update); });
                           });
}

// The start-up check waits for the first page to finish loading, or for a
// delay, whichever comes first: its connection, TLS set-up and proxy lookup
// then no longer compete with the page's own start.
class StartupCheckGate {
 public:
  explicit StartupCheckGate(std::chrono::milliseconds delay) : delay_(delay) {}

  // UI thread (page loads); opening twice is harmless.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  // Task-runner worker.
  void waitForOpenOrTimeout() {
    TaskRunner::BlockingRegion blocking;
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, delay_, [this] { return open_; });
  }

 private:
  const std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace

void sendStatus(const UpdaterApp& app, std::string_view status, const std::optional<std::string>& error) {
  emitAndNotify(app, kStatusUpdateEvent, statusPayload(status, error));
}

void startUpdater(const std::shared_ptr<AppCore>& core, const std::shared_ptr<bridge::HostEvents>& events,
                  std::chrono::milliseconds startupCheckDelay) {
  const UpdaterSettings& settings = core->definition().updater;
  if (!settings.active) return;
  const UpdaterApp app{core, events};
  const bool prompt = settings.showDialog;
  if (prompt) {
    auto gate = std::make_shared<StartupCheckGate>(startupCheckDelay);
    core->addPageLoadListener([gate] { gate->open(); });
    core->spawnTask([app, gate] {
      gate->waitForOpenOrTimeout();
      checkWithPrompt(app);
    });
  }
  // Lives as long as the application: every request starts a check of its own.
  events->listenHost(std::string(kCheckUpdateEvent), std::nullopt,
                     [weak = WeakUpdaterApp(app), prompt](std::uint32_t, const std::optional<std::string>&) {
                       auto live = weak.lock();
                       if (!live) return;
                       live->core->spawnTask([app = *live, prompt] {
                         if (prompt) {
                           checkWithPrompt(app);
                         } else {
                           checkWithEvents(app);
                         }
                       });
                     });
}

void checkWithPrompt(const UpdaterApp& app) {
  reportingExceptions(app, "the update check", [&] {
    const AppDefinition& definition = app.core->definition();
    if (!definition.updater.endpoints) return;
    auto update = check(app);
    if (!update) return sendStatus(app, kStatusError, update.error().text);
    if (!update->shouldUpdate || !definition.updater.showDialog) return;
    if (!ask(app, offerBox(definition.productName, *update))) return;

    // The user watches no progress here: the notifications do nothing.
    auto installed = install(app, *update, nullptr, nullptr);
    if (!installed) return sendStatus(app, kStatusError, installed.error().text);
    // An abandoned attempt installed nothing: there is nothing to restart into.
    if (*installed == InstallOutcome::Abandoned) return;
    if (!ask(app, restartBox())) return;
    restartApplication();
  });
}

void checkWithEvents(const UpdaterApp& app) {
  reportingExceptions(app, "the update check", [&] {
    if (!app.core->definition().updater.endpoints) return diagnostic("Something wrong with endpoints");
    auto update = check(app);
    if (!update) return sendStatus(app, kStatusError, update.error().text);
    if (!update->shouldUpdate) return sendStatus(app, kStatusUpToDate, std::nullopt);
    // Armed before the page hears of the update: a page that asks to install
    // as soon as its check resolves must find the listener already there.
    armInstall(app, *update);
    emitAndNotify(app, kUpdateAvailableEvent, availabilityPayload(*update));
  });
}

void installWithEvents(const UpdaterApp& app, const AvailableUpdate& update) {
  reportingExceptions(app, "the update installation", [&] {
    sendStatus(app, kStatusPending, std::nullopt);
    auto installed = install(
        app, update,
        [&app](std::size_t chunkLength, std::optional<std::uint64_t> contentLength) {
          emitAndNotify(app, kDownloadProgressEvent, progressPayload(chunkLength, contentLength));
        },
        [&app] { sendStatus(app, kStatusDownloaded, std::nullopt); });
    if (!installed) return sendStatus(app, kStatusError, installed.error().text);
    // An abandoned attempt reports nothing: its diagnostic is on stderr.
    if (*installed == InstallOutcome::NoInstaller) sendStatus(app, kStatusDone, std::nullopt);
  });
}

}  // namespace zelvor::updater

// The bridge's listener on every window: native window notifications become
// page events from that window, the close request is vetoed for pages that
// asked to decide it, and the other windows learn that a window went away.
#include <filesystem>
#include <system_error>

#include "bridge/bridge_host.hpp"
#include "bridge/event_scripts.hpp"
#include "bridge/host_event_names.hpp"
#include "shell/app_core.hpp"
#include "shell/utf8_path.hpp"
#include "shell/window.hpp"

namespace zelvor::bridge {
namespace {

template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

Json sizeJson(const PhysicalSize& size) { return {{"width", size.width}, {"height", size.height}}; }

Json pathsJson(const std::vector<std::string>& paths) { return Json(paths); }

// Dropped paths become reachable: a file as itself, anything else as a
// folder without its subfolders. A path that cannot be looked at is skipped.
void allowDropped(PathScope& scope, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code error;
    const auto native = pathFromUtf8(path);
    const auto status = std::filesystem::status(native, error);
    if (error || !native.is_absolute()) continue;
    if (std::filesystem::is_regular_file(status)) {
      scope.allowFile(path);
    } else {
      scope.allowFolder(path, false);
    }
  }
}

}  // namespace

// UI thread: the window system's notifications arrive there.
void BridgeHost::onWindowEvent(Window& window, WindowEvent& event) {
  // A window event whose script cannot be queued finds the application
  // shutting down; nobody is left to tell.
  auto emit = [&](std::string_view name, const Json& payload) {
    (void)emitFromWindow(window, std::string(name), payload);
  };
  std::visit(
      Overloaded{
          [&](const window_event::Moved& e) {
            emit(hostEventName("WINDOW_MOVED"), {{"x", e.position.x}, {"y", e.position.y}});
          },
          [&](const window_event::Resized& e) { emit(hostEventName("WINDOW_RESIZED"), sizeJson(e.size)); },
          [&](const window_event::CloseRequested& e) {
            // Only a listener bound to this very window decides its close;
            // one for every window merely hears about it.
            if (hasPageListener(window, window.label(), std::string(hostEventName("WINDOW_CLOSE_REQUESTED"))))
              e.veto->veto();
            if (e.veto->vetoed()) {
              emit(hostEventName("WINDOW_CLOSE_REQUESTED"), nullptr);
            } else {
              // The window goes as soon as this returns: a queued script would
              // find no page, so its own page hears the request right now.
              (void)emitFrom(window, std::string(hostEventName("WINDOW_CLOSE_REQUESTED")), nullptr, &window);
            }
          },
          [&](const window_event::Destroyed&) {
            emit(hostEventName("WINDOW_DESTROYED"), nullptr);
            {
              std::lock_guard lock(mutex_);
              pageListeners_.erase(window.label());
            }
            auto app = core();
            if (!app) return;
            const std::string pruning = windowsPruningScript(window.label());
            app->windows().forEach([&](Window& other) {
              if (&other != &window) (void)other.evaluateScript(pruning);
              return true;
            });
          },
          [&](const window_event::Focused& e) {
            emit(e.focused ? hostEventName("WINDOW_FOCUS") : hostEventName("WINDOW_BLUR"), nullptr);
          },
          [&](const window_event::ScaleFactorChanged& e) {
            emit(hostEventName("WINDOW_SCALE_FACTOR_CHANGED"),
                 {{"scaleFactor", e.scaleFactor}, {"size", sizeJson(e.size)}});
          },
          [&](const window_event::ThemeChanged& e) {
            emit(hostEventName("WINDOW_THEME_CHANGED"), e.theme == Theme::Dark ? "dark" : "light");
          },
          [&](const window_event::FileDropHovered& e) {
            emit(hostEventName("WINDOW_FILE_DROP_HOVER"), pathsJson(e.paths));
          },
          [&](const window_event::FileDropped& e) {
            if (auto app = core()) allowDropped(app->state().fileSystemScope, e.paths);
            emit(hostEventName("WINDOW_FILE_DROP"), pathsJson(e.paths));
          },
          [&](const window_event::FileDropCancelled&) { emit(hostEventName("WINDOW_FILE_DROP_CANCELLED"), nullptr); },
      },
      event);
}

}  // namespace zelvor::bridge

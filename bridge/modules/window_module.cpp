/*
 * Answers a page's question about a window by carrying it from a worker to the UI thread and back.
 * The worker resolves the label to a shared window and sends a task; the task reads the native
 * window and replies with JSON, which the worker returns. A missing window, an unsent task and a
 * lost reply each become an error with its own text.
 */
#include "bridge/modules/window_module.hpp"

#include <memory>

#include "bridge/window_values.hpp"
#include "shell/app_core.hpp"
#include "shell/ui_round_trip.hpp"
#include "shell/window.hpp"

namespace zelvor::bridge {

// Reads the window directly and does no thread switching of its own, so it has to be called on the
// UI thread.
Json answerWindowQuery(const NativeWindow& window, WindowQuery query) {
  // A window may have no current or primary monitor; the page then gets null and no error.
  auto monitorOrNull = [](const std::optional<MonitorInfo>& monitor) {
    return monitor ? monitorJson(*monitor) : Json(nullptr);
  };
  switch (query) {
    case WindowQuery::ScaleFactor: return Json(window.scaleFactor());
    case WindowQuery::InnerPosition: return positionJson(window.innerPosition());
    case WindowQuery::OuterPosition: return positionJson(window.outerPosition());
    case WindowQuery::InnerSize: return sizeJson(window.innerSize());
    case WindowQuery::OuterSize: return sizeJson(window.outerSize());
    case WindowQuery::IsFullscreen: return Json(window.isFullscreen());
    case WindowQuery::IsMinimized: return Json(window.isMinimized());
    case WindowQuery::IsMaximized: return Json(window.isMaximized());
    case WindowQuery::IsDecorated: return Json(window.isDecorated());
    case WindowQuery::IsResizable: return Json(window.isResizable());
    case WindowQuery::IsVisible: return Json(window.isVisible());
    case WindowQuery::Title: return Json(window.title());
    case WindowQuery::CurrentMonitor: return monitorOrNull(window.currentMonitor());
    case WindowQuery::PrimaryMonitor: return monitorOrNull(window.primaryMonitor());
    // With no monitors the page gets an empty array, not null.
    case WindowQuery::AvailableMonitors: {
      Json all = Json::array();
      for (const MonitorInfo& monitor : window.availableMonitors()) all.push_back(monitorJson(monitor));
      return all;
    }
    // Anything other than Dark is reported as "light".
    case WindowQuery::Theme: return Json(window.theme() == Theme::Dark ? "dark" : "light");
  }
  return Json(nullptr);
}

Result<Json> runWindowQuery(const ModuleContext& context, const std::optional<std::string>& label, WindowQuery query) {
  // A label that names no window gives a null pointer and the error below; it does not fall back
  // to the calling window.
  std::shared_ptr<Window> target = label ? context.core->windows().find(*label) : context.window;
  if (!target) return fail(std::string(kWebviewNotFound));
  // The task captures the shared pointer by value, so the Window object outlives a close in the
  // meantime, although its native window may be gone.
  auto answer = askUiThread<Json>(context.core->ui(), [target, query](ReplyChannel<Json>::Sender reply) {
    // A window destroyed since the lookup has nothing to answer with: the
    // dropped sender tells the worker so.
    if (const NativeWindow* native = target->native()) reply.send(answerWindowQuery(*native, query));
  });
  if (answer) return std::move(*answer);
  // NotSent means the task did not get to the UI thread; other failures mean that no answer came
  // back.
  return fail(std::string(answer.error() == UiRoundTripFailure::NotSent ? kFailedToSend : kFailedToReceive));
}

}  // namespace zelvor::bridge

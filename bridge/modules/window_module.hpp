// The Window module: the page reads its window's state. Creating windows is
// disabled, and every operation that would change a window is refused under
// its own allow-list name. Its queries are carried out in window_module.cpp:
// the target window is resolved from its label, and the query itself runs on
// the UI thread, which owns every window, while the calling worker waits.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bridge/bridge_texts.hpp"
#include "bridge/json_values.hpp"
#include "bridge/module_context.hpp"
#include "bridge/module_fields.hpp"
#include "shell/error.hpp"

namespace zelvor::bridge {

enum class WindowQuery {
  ScaleFactor,
  InnerPosition,
  OuterPosition,
  InnerSize,
  OuterSize,
  IsFullscreen,
  IsMinimized,
  IsMaximized,
  IsDecorated,
  IsResizable,
  IsVisible,
  Title,
  CurrentMonitor,
  PrimaryMonitor,
  AvailableMonitors,
  Theme,
};

inline constexpr std::string_view kWebviewNotFound = "webview not found: invalid label or it was closed";
inline constexpr std::string_view kFailedToSend = "runtime error: failed to send message to the webview";
inline constexpr std::string_view kFailedToReceive = "runtime error: failed to receive message from webview";

}  // namespace zelvor::bridge

namespace zelvor {
class NativeWindow;
}

namespace zelvor::bridge {

// UI thread. The query's answer in its page shape.
Json answerWindowQuery(const NativeWindow& window, WindowQuery query);

// Task thread (or the UI thread, which then asks the window directly).
// No label means the window whose page called.
Result<Json> runWindowQuery(const ModuleContext& context, const std::optional<std::string>& label, WindowQuery query);

struct WindowManage {
  std::optional<std::string> label;  // absent, null and "" all mean the calling window
  WindowQuery query = WindowQuery::ScaleFactor;
};

struct WindowModule {
  static constexpr std::string_view kName = "Window";
  using Command = std::variant<WindowManage>;
  static constexpr std::array<std::string_view, 2> kCommandNames = {"createWebview", "manage"};
  // Whatever its options hold, no window is ever created from the page.
  static constexpr std::array<CommandRefusal, 1> kRefusals = {{{"createWebview", "window > create"}}};

  static constexpr std::array<std::pair<std::string_view, WindowQuery>, 16> kQueries = {{
      {"scaleFactor", WindowQuery::ScaleFactor},
      {"innerPosition", WindowQuery::InnerPosition},
      {"outerPosition", WindowQuery::OuterPosition},
      {"innerSize", WindowQuery::InnerSize},
      {"outerSize", WindowQuery::OuterSize},
      {"isFullscreen", WindowQuery::IsFullscreen},
      {"isMinimized", WindowQuery::IsMinimized},
      {"isMaximized", WindowQuery::IsMaximized},
      {"isDecorated", WindowQuery::IsDecorated},
      {"isResizable", WindowQuery::IsResizable},
      {"isVisible", WindowQuery::IsVisible},
      {"title", WindowQuery::Title},
      {"currentMonitor", WindowQuery::CurrentMonitor},
      {"primaryMonitor", WindowQuery::PrimaryMonitor},
      {"availableMonitors", WindowQuery::AvailableMonitors},
      {"theme", WindowQuery::Theme},
  }};

  // The refusal names of the operations this module does not answer.
  static constexpr std::array<CommandRefusal, 31> kOperationRefusals = {{
      {"center", "window > center"},
      {"requestUserAttention", "window > requestUserAttention"},
      {"setResizable", "window > setResizable"},
      {"setTitle", "window > setTitle"},
      {"maximize", "window > maximize"},
      {"unmaximize", "window > unmaximize"},
      {"toggleMaximize", "window > maximize and window > unmaximize"},
      {"__toggleMaximize", "window > maximize and window > unmaximize"},
      {"minimize", "window > minimize"},
      {"unminimize", "window > unminimize"},
      {"show", "window > show"},
      {"hide", "window > hide"},
      {"close", "window > close"},
      {"setDecorations", "window > setDecorations"},
      {"setAlwaysOnTop", "window > setAlwaysOnTop"},
      {"setContentProtected", "window > setContentProtected"},
      {"setSize", "window > setSize"},
      {"setMinSize", "window > setMinSize"},
      {"setMaxSize", "window > setMaxSize"},
      {"setPosition", "window > setPosition"},
      {"setFullscreen", "window > setFullscreen"},
      {"setIcon", "window > setIcon"},
      {"setSkipTaskbar", "window > setSkipTaskbar"},
      {"setCursorGrab", "window > setCursorGrab"},
      {"setCursorVisible", "window > setCursorVisible"},
      {"setCursorIcon", "window > setCursorIcon"},
      {"setCursorPosition", "window > setCursorPosition"},
      {"setIgnoreCursorEvents", "window > setIgnoreCursorEvents"},
      {"startDragging", "window > startDragging"},
      {"print", "window > print"},
      {"__toggleDevtools", "devtools"},
  }};

  // An operation that is neither answered nor named above is refused as the whole module.
  static std::string_view operationRefusalName(std::string_view operation) {
    return refusalNameOf(kOperationRefusals, operation).value_or("window");
  }

  static Decoded<Command> decode(std::string_view cmd, const Json& message, const std::string& path,
                                 const DuplicateKeys& duplicates) {
    if (cmd != "manage") return std::unexpected(unknownName(cmd, kCommandNames));
    if (duplicates.contains(path, "data")) return std::unexpected(decodeFailure("duplicate field `data`"));
    auto data = message.find("data");
    if (data == message.end()) return std::unexpected(decodeFailure("missing field `data`"));
    std::string dataPath = childPath(path, "data");
    WindowManage manage;
    auto bad = decodeFields(*data, dataPath, duplicates,
                            {{"label", false, [&](const Json& v) { return read(v, manage.label); }},
                             {"cmd", true, [&](const Json& v) {
                                return readOperation(v, childPath(dataPath, "cmd"), duplicates, manage.query);
                              }}});
    if (!bad && manage.label && manage.label->empty()) manage.label.reset();
    return decodedOrFailure<Command>(std::move(bad), std::move(manage));
  }

  // Task thread.
  static Result<Json> run(const ModuleContext& context, const WindowManage& manage) {
    return runWindowQuery(context, manage.label, manage.query);
  }

 private:
  // The operation object {type, payload}; the tag decides before the payload is looked at.
  static FieldFailure readOperation(const Json& value, const std::string& path, const DuplicateKeys& duplicates,
                                    WindowQuery& out) {
    auto type = readTag(value, path, duplicates, "type");
    if (!type) return type.error();
    auto known = std::ranges::find(kQueries, *type, &std::pair<std::string_view, WindowQuery>::first);
    if (known == kQueries.end()) {
      std::array<std::string_view, kQueries.size()> names{};
      std::ranges::transform(kQueries, names.begin(), &std::pair<std::string_view, WindowQuery>::first);
      return unknownName(*type, names);
    }
    out = known->second;
    if (duplicates.contains(path, "payload")) return decodeFailure("duplicate field `payload`");
    auto payload = value.find("payload");
    if (payload != value.end() && !payload->is_null()) return decodeFailure(invalidType(*payload, "unit"));
    return std::nullopt;
  }
};

}  // namespace zelvor::bridge

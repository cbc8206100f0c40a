// The decoded commands of the six built-in modules. Decoding (module_decoder)
// produces them; the module runners carry them out on the task runner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bridge/json_values.hpp"

namespace zelvor::bridge {

enum class AppQuery { GetAppVersion, GetAppName, GetHostVersion };

struct ShellOpen {
  std::string path;
  std::optional<std::string> with;  // the program as sent, not yet looked up
};

struct DialogAsk {
  std::string message;
  std::optional<std::string> title;
  std::optional<std::string> type;
  std::optional<std::pair<std::string, std::string>> buttonLabels;
};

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

struct WindowManage {
  std::optional<std::string> label;  // absent, null and "" all mean the calling window
  WindowQuery query = WindowQuery::ScaleFactor;
};

struct EventListen {
  std::string event;
  std::optional<std::string> windowLabel;
  std::uint64_t handler = 0;
};

struct EventUnlisten {
  std::string event;
  std::uint32_t eventId = 0;
};

struct EventEmit {
  std::string event;
  std::optional<std::string> windowLabel;
  std::optional<Json> payload;  // absent and null both mean none
};

enum class NotificationQuery { RequestPermission, IsPermissionGranted };

using ModuleCall = std::variant<AppQuery, ShellOpen, DialogAsk, WindowManage, EventListen, EventUnlisten, EventEmit,
                                NotificationQuery>;

}  // namespace zelvor::bridge

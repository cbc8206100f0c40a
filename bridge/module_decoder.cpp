// Decoding follows the page's key order: the first bad field that is read
// wins, keys a command does not know are skipped, and missing required
// fields are reported after the walk, in declaration order.
#include "bridge/module_decoder.hpp"

#include <array>
#include <functional>
#include <initializer_list>
#include <limits>

#include "bridge/bridge_texts.hpp"
#include "shell/window_host.hpp"

namespace zelvor::bridge {
namespace {

using Failure = std::optional<DecodeFailure>;

Failure failure(std::string text) { return DecodeFailure{std::move(text), std::nullopt}; }

Failure unknownName(std::string_view name, const auto& accepted) {
  return DecodeFailure{unknownVariantText(name, accepted), std::string(name)};
}

constexpr std::string_view kEventNameRule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
constexpr std::string_view kWindowLabelRule =
    "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// --- field readers -------------------------------------------------------

Failure read(const Json& value, std::string& out) {
  if (!value.is_string()) return failure(invalidType(value, "a string"));
  out = value.get<std::string>();
  return std::nullopt;
}

Failure read(const Json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  std::string text;
  if (auto bad = read(value, text)) return bad;
  out = std::move(text);
  return std::nullopt;
}

template <typename Unsigned>
Failure readUnsigned(const Json& value, Unsigned& out, std::string_view wanted) {
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    auto number = value.is_number_unsigned() ? value.get<std::uint64_t>()
                                             : static_cast<std::uint64_t>(value.get<std::int64_t>());
    if (number > std::numeric_limits<Unsigned>::max())
      return failure("invalid value: " + describeFound(value) + ", expected " + std::string(wanted));
    out = static_cast<Unsigned>(number);
    return std::nullopt;
  }
  if (value.is_number_integer())
    return failure("invalid value: " + describeFound(value) + ", expected " + std::string(wanted));
  return failure(invalidType(value, wanted));
}

Failure read(const Json& value, std::uint64_t& out) { return readUnsigned(value, out, "u64"); }
Failure read(const Json& value, std::uint32_t& out) { return readUnsigned(value, out, "u32"); }

Failure readEventName(const Json& value, std::string& out) {
  if (auto bad = read(value, out)) return bad;
  if (!isValidLabel(out)) return failure(std::string(kEventNameRule));
  return std::nullopt;
}

Failure readWindowLabel(const Json& value, std::optional<std::string>& out) {
  if (auto bad = read(value, out)) return bad;
  if (out && !isValidLabel(*out)) return failure(std::string(kWindowLabelRule));
  return std::nullopt;
}

Failure readButtonLabels(const Json& value, std::optional<std::pair<std::string, std::string>>& out) {
  constexpr std::string_view kWanted = "an array of length 2";
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (!value.is_array()) return failure(invalidType(value, kWanted));
  if (value.size() != 2)
    return failure("invalid length " + std::to_string(value.size()) + ", expected " + std::string(kWanted));
  std::pair<std::string, std::string> labels;
  if (auto bad = read(value[0], labels.first)) return bad;
  if (auto bad = read(value[1], labels.second)) return bad;
  out = std::move(labels);
  return std::nullopt;
}

// --- objects ---------------------------------------------------------------

struct Field {
  std::string_view name;
  bool required;
  std::function<Failure(const Json&)> read;
};

Failure expectObject(const Json& value) {
  if (!value.is_object()) return failure(invalidType(value, "a map"));
  return std::nullopt;
}

Failure decodeFields(const Json& object, const std::string& path, const DuplicateKeys& duplicates,
                     std::initializer_list<Field> fields) {
  if (auto bad = expectObject(object)) return bad;
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, value] : object.items()) {
    std::size_t index = 0;
    for (const Field& field : fields) {
      if (field.name == key) {
        if (duplicates.contains(path, key)) return failure("duplicate field `" + key + "`");
        if (auto bad = field.read(value)) return bad;
        seen[index] = true;
        break;
      }
      ++index;
    }
  }
  std::size_t index = 0;
  for (const Field& field : fields) {
    if (field.required && !seen[index]) return failure("missing field `" + std::string(field.name) + "`");
    ++index;
  }
  return std::nullopt;
}

// The selector of an enum whose tag lives in the object itself.
Decoded<std::string> readTag(const Json& object, const std::string& path, const DuplicateKeys& duplicates,
                             std::string_view tag) {
  if (auto bad = expectObject(object)) return std::unexpected(*bad);
  auto found = object.find(std::string(tag));
  if (found == object.end()) return std::unexpected(*failure("missing field `" + std::string(tag) + "`"));
  if (duplicates.contains(path, tag)) return std::unexpected(*failure("duplicate field `" + std::string(tag) + "`"));
  if (!found->is_string()) return std::unexpected(*failure(invalidType(*found, "variant identifier")));
  return found->get<std::string>();
}

template <typename T>
Decoded<ModuleCall> done(Failure bad, T value) {
  if (bad) return std::unexpected(std::move(*bad));
  return ModuleCall(std::move(value));
}

Decoded<ModuleCall> refused(std::string_view name) { return std::unexpected(*failure(allowlistRefusal(name))); }

// --- modules -----------------------------------------------------------------

Decoded<ModuleCall> decodeApp(const Json& message, const std::string& path, const DuplicateKeys& duplicates) {
  constexpr std::array<std::string_view, 5> kNames = {"getAppVersion", "getAppName", "getHostVersion", "show", "hide"};
  auto cmd = readTag(message, path, duplicates, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "getAppVersion") return ModuleCall(AppQuery::GetAppVersion);
  if (*cmd == "getAppName") return ModuleCall(AppQuery::GetAppName);
  if (*cmd == "getHostVersion") return ModuleCall(AppQuery::GetHostVersion);
  if (*cmd == "show") return refused("app > show");
  if (*cmd == "hide") return refused("app > hide");
  return std::unexpected(*unknownName(*cmd, kNames));
}

Decoded<ModuleCall> decodeShell(const Json& message, const std::string& path, const DuplicateKeys& duplicates) {
  constexpr std::array<std::string_view, 4> kNames = {"execute", "stdinWrite", "killChild", "open"};
  auto cmd = readTag(message, path, duplicates, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "execute" || *cmd == "stdinWrite" || *cmd == "killChild")
    return refused("shell > execute or shell > sidecar");
  if (*cmd != "open") return std::unexpected(*unknownName(*cmd, kNames));
  ShellOpen open;
  auto bad = decodeFields(message, path, duplicates,
                          {{"path", true, [&](const Json& v) { return read(v, open.path); }},
                           {"with", false, [&](const Json& v) { return read(v, open.with); }}});
  return done(std::move(bad), std::move(open));
}

Decoded<ModuleCall> decodeDialog(const Json& message, const std::string& path, const DuplicateKeys& duplicates) {
  constexpr std::array<std::string_view, 5> kNames = {"openDialog", "saveDialog", "messageDialog", "askDialog",
                                                      "confirmDialog"};
  auto cmd = readTag(message, path, duplicates, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "openDialog") return refused("dialog > open");
  if (*cmd == "saveDialog") return refused("dialog > save");
  if (*cmd == "messageDialog") return refused("dialog > message");
  if (*cmd == "confirmDialog") return refused("dialog > confirm");
  if (*cmd != "askDialog") return std::unexpected(*unknownName(*cmd, kNames));
  DialogAsk ask;
  auto bad =
      decodeFields(message, path, duplicates,
                   {{"message", true, [&](const Json& v) { return read(v, ask.message); }},
                    {"title", false, [&](const Json& v) { return read(v, ask.title); }},
                    {"type", false, [&](const Json& v) { return read(v, ask.type); }},
                    {"buttonLabels", false, [&](const Json& v) { return readButtonLabels(v, ask.buttonLabels); }}});
  return done(std::move(bad), std::move(ask));
}

Decoded<ModuleCall> decodeNotification(const Json& message, const std::string& path,
                                       const DuplicateKeys& duplicates) {
  constexpr std::array<std::string_view, 3> kNames = {"notification", "requestNotificationPermission",
                                                      "isNotificationPermissionGranted"};
  auto cmd = readTag(message, path, duplicates, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "notification") return refused("notification > all");
  if (*cmd == "requestNotificationPermission") return ModuleCall(NotificationQuery::RequestPermission);
  if (*cmd == "isNotificationPermissionGranted") return ModuleCall(NotificationQuery::IsPermissionGranted);
  return std::unexpected(*unknownName(*cmd, kNames));
}

Decoded<ModuleCall> decodeEvent(const Json& message, const std::string& path, const DuplicateKeys& duplicates) {
  constexpr std::array<std::string_view, 3> kNames = {"listen", "unlisten", "emit"};
  auto cmd = readTag(message, path, duplicates, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "listen") {
    EventListen listen;
    auto bad = decodeFields(message, path, duplicates,
                            {{"event", true, [&](const Json& v) { return readEventName(v, listen.event); }},
                             {"windowLabel", false, [&](const Json& v) { return readWindowLabel(v, listen.windowLabel); }},
                             {"handler", true, [&](const Json& v) { return read(v, listen.handler); }}});
    return done(std::move(bad), std::move(listen));
  }
  if (*cmd == "unlisten") {
    EventUnlisten unlisten;
    auto bad = decodeFields(message, path, duplicates,
                            {{"event", true, [&](const Json& v) { return readEventName(v, unlisten.event); }},
                             {"eventId", true, [&](const Json& v) { return read(v, unlisten.eventId); }}});
    return done(std::move(bad), std::move(unlisten));
  }
  if (*cmd == "emit") {
    EventEmit emit;
    auto bad = decodeFields(message, path, duplicates,
                            {{"event", true, [&](const Json& v) { return readEventName(v, emit.event); }},
                             {"windowLabel", false, [&](const Json& v) { return readWindowLabel(v, emit.windowLabel); }},
                             {"payload", false, [&](const Json& v) -> Failure {
                                if (!v.is_null()) emit.payload = v;
                                return std::nullopt;
                              }}});
    return done(std::move(bad), std::move(emit));
  }
  return std::unexpected(*unknownName(*cmd, kNames));
}

constexpr std::array<std::pair<std::string_view, WindowQuery>, 16> kWindowQueries = {{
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

// The operation object {type, payload}; the tag decides before the payload is looked at.
Failure readWindowOperation(const Json& value, const std::string& path, const DuplicateKeys& duplicates,
                            WindowQuery& out) {
  auto type = readTag(value, path, duplicates, "type");
  if (!type) return type.error();
  auto known = std::ranges::find(kWindowQueries, *type, &std::pair<std::string_view, WindowQuery>::first);
  if (known == kWindowQueries.end()) {
    std::array<std::string_view, kWindowQueries.size()> names{};
    std::ranges::transform(kWindowQueries, names.begin(), &std::pair<std::string_view, WindowQuery>::first);
    return unknownName(*type, names);
  }
  out = known->second;
  if (duplicates.contains(path, "payload")) return failure("duplicate field `payload`");
  auto payload = value.find("payload");
  if (payload != value.end() && !payload->is_null()) return failure(invalidType(*payload, "unit"));
  return std::nullopt;
}

Decoded<ModuleCall> decodeWindow(const Json& message, const std::string& path, const DuplicateKeys& duplicates) {
  constexpr std::array<std::string_view, 2> kNames = {"createWebview", "manage"};
  auto cmd = readTag(message, path, duplicates, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  // Whatever its options hold, no window is ever created from the page.
  if (*cmd == "createWebview") return refused("window > create");
  if (*cmd != "manage") return std::unexpected(*unknownName(*cmd, kNames));
  if (duplicates.contains(path, "data")) return std::unexpected(*failure("duplicate field `data`"));
  auto data = message.find("data");
  if (data == message.end()) return std::unexpected(*failure("missing field `data`"));
  std::string dataPath = childPath(path, "data");
  WindowManage manage;
  auto bad = decodeFields(*data, dataPath, duplicates,
                          {{"label", false, [&](const Json& v) { return read(v, manage.label); }},
                           {"cmd", true, [&](const Json& v) {
                              return readWindowOperation(v, childPath(dataPath, "cmd"), duplicates, manage.query);
                            }}});
  if (!bad && manage.label && manage.label->empty()) manage.label.reset();
  return done(std::move(bad), std::move(manage));
}

}  // namespace

Decoded<ModuleCall> decodeModuleCall(const Json& args, const DuplicateKeys& duplicates) {
  auto module = readTag(args, "", duplicates, "module");
  if (!module) return std::unexpected(module.error());
  if (std::ranges::find(kModuleNames, *module) == std::end(kModuleNames))
    return std::unexpected(*unknownName(*module, kModuleNames));
  if (duplicates.contains("", "message")) return std::unexpected(*failure("duplicate field `message`"));
  auto message = args.find("message");
  if (message == args.end()) return std::unexpected(*failure("missing field `message`"));
  const std::string path = childPath("", "message");
  if (*module == "App") return decodeApp(*message, path, duplicates);
  if (*module == "Window") return decodeWindow(*message, path, duplicates);
  if (*module == "Shell") return decodeShell(*message, path, duplicates);
  if (*module == "Event") return decodeEvent(*message, path, duplicates);
  if (*module == "Dialog") return decodeDialog(*message, path, duplicates);
  return decodeNotification(*message, path, duplicates);
}

std::string windowRefusalName(std::string_view operation) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 31> kNames = {{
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
  for (const auto& [name, refusal] : kNames) {
    if (name == operation) return std::string(refusal);
  }
  return "window";
}

std::string moduleDecodeRejection(const DecodeFailure& failure, std::string_view hostModule) {
  if (failure.unknownName) {
    if (*failure.unknownName == hostModule) return moduleNotEnabled(hostModule);
    if (hostModule == "Window") return allowlistRefusal(windowRefusalName(*failure.unknownName));
  }
  return failure.text;
}

}  // namespace zelvor::bridge

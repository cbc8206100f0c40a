#include "bridge/reference/page_api_reference.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/absent_modules.hpp"
#include "bridge/app_command_table.hpp"
#include "bridge/bridge_texts.hpp"
#include "bridge/host_event_names.hpp"
#include "bridge/module_decoder.hpp"
#include "bridge/module_table.hpp"
#include "shell/window_rules.hpp"

namespace zelvor::bridge {
namespace {

// What a table cannot say about one command: the page function that sends
// it and, for an answered one, what it resolves to. Refused commands have
// no answer here: their refusal comes from the module's table.
struct Note {
  std::string_view module;  // a `__hostModule` value, "Window manage" for a window query, "" for the app's own
  std::string_view command;
  std::string_view pageFunction;
  std::string_view answer = {};
};

constexpr std::string_view kWindowQuery = "Window manage";

constexpr auto kNotes = std::to_array<Note>({
    {"", "greet", "`__HOST_INVOKE__('greet', { name })`, `__HOST__.invoke('greet', { name })`", "string: the greeting"},

    {"App", "getAppVersion", "`__HOST__.app.getVersion()`",
     "string: the application version (\"0.0.1\" in this build)"},
    {"App", "getAppName", "`__HOST__.app.getName()`", "string: the application name (\"ZELVOR经销商端\")"},
    {"App", "getHostVersion", "`__HOST__.app.getHostVersion()`",
     "string: the host version, whatever the application version"},
    {"App", "show", "`__HOST__.app.show()`"},
    {"App", "hide", "`__HOST__.app.hide()`"},

    {"Window", "manage", "the queries below, through `__HOST__.window`",
     "the window queries and refused operations below"},
    {"Window", "createWebview",
     "`new __HOST__.window.WebviewWindow(label)` (its \"host://error\" listeners get the text)"},

    {"Shell", "open", "`__HOST__.shell.open(path, openWith)`, links with `target` \"_blank\"",
     "null once the system accepted the launch; an address that fails the client's shell-open pattern, or holds a "
     "double quote, rejects with \"shell error: failed to open: Scoped command argument at position 0 was found, but "
     "failed regex validation \" and the pattern; an `openWith` outside \"open\", \"start\", \"xdg-open\", \"gio\", "
     "\"gnome-open\", \"kde-open\", \"wslview\", \"firefox\", \"chrome\", \"google chrome\", \"chromium\" and "
     "\"safari\" (any letter case) rejects with \"unknown program name: \" and the name"},
    {"Shell", "execute", "`__HOST__.shell.Command#spawn()`, `#execute()`"},
    {"Shell", "stdinWrite", "`__HOST__.shell.Child#write(data)`"},
    {"Shell", "killChild", "`__HOST__.shell.Child#kill()`"},

    {"Event", "listen", "`__HOST__.event.listen(name, handler)`, `once`, the window classes' `listen`, `once`, `on…`",
     "number: the listener's id (the bundle resolves to a function that stops listening)"},
    {"Event", "unlisten", "the function `listen` resolved to", "null"},
    {"Event", "emit", "`__HOST__.event.emit(name, payload)`, the window classes' `emit`", "null"},

    {"Dialog", "askDialog", "`__HOST__.dialog.ask(text, options)`",
     "boolean: true for the first button (\"Yes\" unless `okLabel` says otherwise), false for the second, Esc or the "
     "close button"},
    {"Dialog", "openDialog", "`__HOST__.dialog.open(options)`"},
    {"Dialog", "saveDialog", "`__HOST__.dialog.save(options)`"},
    {"Dialog", "messageDialog", "`__HOST__.dialog.message(text, options)`, `alert(text)`"},
    {"Dialog", "confirmDialog", "`__HOST__.dialog.confirm(text, options)`, `confirm(text)`"},

    {"Notification", "notification", "`new Notification(title)`, `__HOST__.notification.sendNotification(options)`"},
    {"Notification", "requestNotificationPermission",
     "`Notification.requestPermission()`, `__HOST__.notification.requestPermission()`", "\"denied\""},
    {"Notification", "isNotificationPermissionGranted",
     "`__HOST__.notification.isPermissionGranted()`, asked once at every page load", "false"},

    {kWindowQuery, "scaleFactor", "`scaleFactor()`", "number: physical pixels per logical pixel"},
    {kWindowQuery, "innerPosition", "`innerPosition()`",
     "object `x`, `y`: the client area's top-left corner (a `PhysicalPosition` in the page)"},
    {kWindowQuery, "outerPosition", "`outerPosition()`",
     "object `x`, `y`: the frame's top-left corner (a `PhysicalPosition` in the page)"},
    {kWindowQuery, "innerSize", "`innerSize()`",
     "object `width`, `height`: the client area (a `PhysicalSize` in the page)"},
    {kWindowQuery, "outerSize", "`outerSize()`",
     "object `width`, `height`: the window with its frame (a `PhysicalSize` in the page)"},
    {kWindowQuery, "isFullscreen", "`isFullscreen()`", "boolean"},
    {kWindowQuery, "isMinimized", "`isMinimized()`", "boolean"},
    {kWindowQuery, "isMaximized", "`isMaximized()`", "boolean"},
    {kWindowQuery, "isDecorated", "`isDecorated()`", "boolean"},
    {kWindowQuery, "isResizable", "`isResizable()`", "boolean"},
    {kWindowQuery, "isVisible", "`isVisible()`", "boolean"},
    {kWindowQuery, "title", "`title()`", "string: the window's title"},
    {kWindowQuery, "currentMonitor", "`__HOST__.window.currentMonitor()`",
     "object `name`, `size`, `position`, `scaleFactor`, or null"},
    {kWindowQuery, "primaryMonitor", "`__HOST__.window.primaryMonitor()`",
     "object `name`, `size`, `position`, `scaleFactor`, or null"},
    {kWindowQuery, "availableMonitors", "`__HOST__.window.availableMonitors()`",
     "array of objects `name`, `size`, `position`, `scaleFactor`"},
    {kWindowQuery, "theme", "`theme()`", "\"dark\" when the window shows the dark theme, else \"light\""},
});

// `text` as one Markdown code span inside a table cell: exact, backticks and bars included.
std::string code(std::string_view text) {
  std::size_t longest = 0;
  for (std::size_t run = 0, i = 0; i < text.size(); ++i) {
    run = text[i] == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(longest + 1, '`');
  const bool pad = !text.empty() && (text.front() == '`' || text.back() == '`');
  std::string out = fence + (pad ? " " : "");
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out + (pad ? " " : "") + fence;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string row(std::initializer_list<std::string> cells) {
  std::string line = "|";
  for (const std::string& cell : cells) line += " " + cell + " |";
  return line + "\n";
}

std::string header(std::initializer_list<std::string> cells) {
  std::string line = row(cells) + "|";
  for (std::size_t i = 0; i < cells.size(); ++i) line += "---|";
  return line + "\n";
}

const Note* noteFor(std::string_view module, std::string_view command) {
  auto found = std::ranges::find_if(kNotes, [&](const Note& n) { return n.module == module && n.command == command; });
  return found == kNotes.end() ? nullptr : &*found;
}

// Every command of every table has its note, and every note its command.
Result<void> checkNotes() {
  std::set<std::pair<std::string_view, std::string_view>> commands;
  auto add = [&](std::string_view module, std::string_view command, bool refused) -> Result<void> {
    commands.emplace(module, command);
    const Note* note = noteFor(module, command);
    std::string where =
        (module.empty() ? std::string("the application") : std::string(module)) + " command " + quoted(command);
    if (note == nullptr) return fail("no note for " + where + ": add one to kNotes");
    if (refused != note->answer.empty())
      return fail(
          "the note for " + where +
          (refused ? " gives an answer, but the command is refused" : " gives no answer, but the command is answered"));
    return {};
  };
  auto addModule = [&]<typename Module>(std::type_identity<Module>) -> Result<void> {
    for (std::string_view cmd : Module::kCommandNames) {
      bool refused = refusalNameOf(Module::kRefusals, cmd).has_value();
      if (auto added = add(Module::kName, cmd, refused); !added) return added;
    }
    return {};
  };
  // The names are views into the table: it must outlive them.
  const auto appCommands = makeAppCommandTable();
  for (std::string_view name : appCommands->names())
    if (auto added = add("", name, false); !added) return added;
  for (auto result :
       {addModule(std::type_identity<AppModule>{}), addModule(std::type_identity<WindowModule>{}),
        addModule(std::type_identity<ShellModule>{}), addModule(std::type_identity<EventModule>{}),
        addModule(std::type_identity<DialogModule>{}), addModule(std::type_identity<NotificationModule>{})})
    if (!result) return result;
  for (const auto& [type, query] : WindowModule::kQueries)
    if (auto added = add(kWindowQuery, type, false); !added) return added;
  for (const Note& note : kNotes) {
    if (!commands.contains({note.module, note.command}))
      return fail("the note for " + quoted(note.command) + (note.module.empty() ? "" : " of " + quoted(note.module)) +
                  " names a command no table has");
  }
  return {};
}

template <typename Module>
std::string moduleSection(std::string_view bundleNamespace) {
  std::string out = "### " + std::string(Module::kName) + "\n\n";
  out += "`__hostModule` " + quoted(Module::kName) + ", namespace `__HOST__." + std::string(bundleNamespace) + "`.\n\n";
  out += header({"`cmd`", "Sent by", "Answer"});
  for (std::string_view cmd : Module::kCommandNames) {
    const Note* note = noteFor(Module::kName, cmd);
    auto refusedAs = refusalNameOf(Module::kRefusals, cmd);
    std::string answer =
        refusedAs ? "refused: rejects with " + code(allowlistRefusal(*refusedAs)) : std::string(note->answer);
    out += row({quoted(cmd), std::string(note->pageFunction), answer});
  }
  out += "\nA `cmd` the module does not have rejects with " + code(unknownVariantText("{cmd}", Module::kCommandNames)) +
         ".\n\n";
  return out;
}

std::string windowOperations() {
  std::string out = "#### Window queries and operations\n\n";
  out +=
      "`cmd` \"manage\" with `data` `{ label, cmd: { type, payload } }`; no `label` (or \"\") means the calling "
      "window. The methods of `__HOST__.window.WindowManager` and its subclasses, named like the `type`, send "
      "them. A label of no open window rejects with " +
      code(kWebviewNotFound) + ".\n\n";
  out += header({"`type`", "Sent by", "Answer"});
  for (const auto& [type, query] : WindowModule::kQueries) {
    const Note* note = noteFor(kWindowQuery, type);
    out += row({quoted(type), std::string(note->pageFunction), std::string(note->answer)});
  }
  for (const auto& [type, name] : WindowModule::kOperationRefusals)
    out += row({quoted(type), "", "refused: rejects with " + code(allowlistRefusal(name))});
  out += row({"any other, such as \"setFocus\"", "",
              "refused: rejects with " + code(allowlistRefusal(windowRefusalName("setFocus")))});
  out += "\n";
  return out;
}

std::string modules() {
  std::string out = "## Built-in modules\n\n";
  out +=
      "Every function of the page API bundle sends `cmd` \"host\" with `__hostModule` naming its module and "
      "`message` holding the module's command object (`cmd` and its arguments), and returns the call's promise. A "
      "refused call rejects with the text given, a string; a refusal happens before any argument is looked "
      "at.\n\n";
  out += header({"`__hostModule`", "Namespace", "Answered", "Refused"});
  auto summary = [&]<typename Module>(std::type_identity<Module>, std::string_view ns) {
    std::size_t refused = Module::kRefusals.size();
    std::size_t answered = Module::kCommandNames.size() - refused;
    if constexpr (std::is_same_v<Module, WindowModule>) {
      answered = WindowModule::kQueries.size();
      refused = WindowModule::kOperationRefusals.size() + Module::kRefusals.size();
    }
    out += row({quoted(Module::kName), "`" + std::string(ns) + "`", std::to_string(answered), std::to_string(refused)});
  };
  summary(std::type_identity<AppModule>{}, "app");
  summary(std::type_identity<WindowModule>{}, "window");
  summary(std::type_identity<ShellModule>{}, "shell");
  summary(std::type_identity<EventModule>{}, "event");
  summary(std::type_identity<DialogModule>{}, "dialog");
  summary(std::type_identity<NotificationModule>{}, "notification");
  out += "\n";
  out += moduleSection<AppModule>("app");
  out += moduleSection<WindowModule>("window");
  out += windowOperations();
  out += moduleSection<ShellModule>("shell");
  out += moduleSection<EventModule>("event");
  out += "An event name or window label outside the rule rejects with " + code(labelRuleText("Event name")) + " or " +
         code(labelRuleText("Window label")) + ".\n\n";
  out += moduleSection<DialogModule>("dialog");
  out += moduleSection<NotificationModule>("notification");

  out += "### Modules this client does not have\n\n";
  out +=
      "The bundle offers these namespaces all the same; every call of theirs rejects with the text given, and so "
      "does any other `__hostModule` outside the table above.\n\n";
  out += header({"`__hostModule`", "Namespace", "Every call rejects with"});
  for (const AbsentModule& absent : kAbsentModules)
    out += row(
        {quoted(absent.name), "`" + std::string(absent.bundleNamespace) + "`", code(moduleNotEnabled(absent.name))});
  out += "\n";
  return out;
}

std::string appCommands() {
  std::string out = "## Application commands\n\n";
  out += "A call without `__hostModule`, through `__HOST_INVOKE__(cmd, args)` or `__HOST__.invoke(cmd, args)`.\n\n";
  out += header({"`cmd`", "Sent by", "Answer"});
  const auto table = makeAppCommandTable();
  for (std::string_view name : table->names()) {
    const Note* note = noteFor("", name);
    std::string answer(note->answer);
    if (name == "greet") answer += " " + code(greeting("{name}"));
    out += row({quoted(name), std::string(note->pageFunction), answer});
  }
  out += "\nAny other `cmd` rejects with " + code(commandNotFound("{cmd}")) + "; a `cmd` beginning \"plugin:\" with " +
         code(pluginNotFound("{name}")) +
         ", this client having no plugins. `__HOST_INVOKE__` with a `cmd` that is "
         "neither a string nor an object rejects with an `Error` whose message is \"Invalid argument type.\".\n\n";
  return out;
}

std::string events() {
  std::string out = "## Events\n\n";
  out +=
      "Listeners receive the envelope `HostEvent`: `event` (the name), `windowLabel` (the window it comes from or "
      "is about, or null), `payload` and `id` (the listener's id). The names, as `__HOST__.event.HostEventName` "
      "holds them:\n\n";
  out += header({"Key", "Name", "Sent by", "Payload"});
  for (const HostEventEntry& entry : kHostEvents)
    out += row(
        {"`" + std::string(entry.key) + "`", code(entry.name), std::string(entry.sentBy), std::string(entry.payload)});
  out += "\nThe statuses of `host://update-status`:\n\n";
  out += header({"`status`", "Meaning"});
  for (const UpdateStatusEntry& status : kUpdateStatuses)
    out += row({quoted(status.value), std::string(status.meaning)});
  out +=
      "\nThe shipped client asks the user itself, in its own box, whether to install a newer version: there "
      "`__HOST__.updater.checkUpdate()` settles only by rejecting with an \"ERROR\" status's text, and "
      "`installUpdate()` stays pending. A build with that prompt off (`ZELVOR_UPDATER_SHOW_DIALOG`) leaves the "
      "update to the page: `checkUpdate()` resolves to `{ shouldUpdate: true, manifest }` (the availability "
      "payload) or `{ shouldUpdate: false }`, and `installUpdate()` resolves on \"DONE\".\n\n";
  return out;
}

std::string otherPages() {
  std::string out = "## Pages from other origins\n\n";
  out +=
      "Only pages of the portal's own origin (scheme, host and port) may use the bridge. Every call from any other "
      "page rejects with " +
      code("Scope not defined for window `{label}` and URL `{url}`. See " + std::string(kRemoteAccessReference) +
           " and " + std::string(kScopesReference)) +
      ", `{label}` being \"main\" and `{url}` the page's address.\n";
  return out;
}

}  // namespace

Result<std::string> pageApiReference() {
  if (auto checked = checkNotes(); !checked) return std::unexpected(checked.error());
  std::string out = "# Page API reference\n\n";
  out +=
      "<!-- Written by zelvor-page-api-reference from the client's own tables: do not edit.\n"
      "     Regenerate: cmake --build --preset ci --target page-api-reference -->\n\n";
  out +=
      "What the client answers to the portal page, call by call. The typed declarations of the same API are "
      "`bridge/types/host-page-api.d.ts`.\n\n";
  out += appCommands();
  out += modules();
  out += events();
  out += otherPages();
  return out;
}

}  // namespace zelvor::bridge

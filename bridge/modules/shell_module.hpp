// The Shell module: opening a path or address with the system's program.
// Running programs and sidecars is disabled.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "bridge/bridge_texts.hpp"
#include "bridge/module_context.hpp"
#include "bridge/module_fields.hpp"
#include "bridge/shell_open.hpp"
#include "shell/app_core.hpp"

namespace zelvor::bridge {

struct ShellOpen {
  std::string path;
  std::optional<std::string> with;  // the program as sent, not yet looked up
};

struct ShellModule {
  static constexpr std::string_view kName = "Shell";
  using Command = std::variant<ShellOpen>;
  static constexpr std::array<std::string_view, 4> kCommandNames = {"execute", "stdinWrite", "killChild", "open"};
  static constexpr std::array<CommandRefusal, 3> kRefusals = {{{"execute", "shell > execute or shell > sidecar"},
                                                               {"stdinWrite", "shell > execute or shell > sidecar"},
                                                               {"killChild", "shell > execute or shell > sidecar"}}};

  static Decoded<Command> decode(std::string_view cmd, const Json& message, const std::string& path,
                                 const DuplicateKeys& duplicates) {
    if (cmd != "open") return std::unexpected(unknownName(cmd, kCommandNames));
    ShellOpen open;
    auto bad = decodeFields(message, path, duplicates,
                            {{"path", true, [&](const Json& v) { return read(v, open.path); }},
                             {"with", false, [&](const Json& v) { return read(v, open.with); }}});
    return decodedOrFailure<Command>(std::move(bad), std::move(open));
  }

  // Task thread. Null once the system has accepted the launch.
  static Result<Json> run(const ModuleContext& context, const ShellOpen& open) {
    const auto& pattern = context.core->definition().shellOpenPattern;
    auto opened = shellOpen(context.core->platform(), open.path, open.with, pattern ? &*pattern : nullptr);
    if (!opened) return std::unexpected(opened.error());
    return Json(nullptr);
  }
};

}  // namespace zelvor::bridge

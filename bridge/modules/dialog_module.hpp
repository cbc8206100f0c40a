// The Dialog module: the yes/no question box. File pickers and the other
// message boxes are disabled.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bridge/bridge_texts.hpp"
#include "bridge/module_context.hpp"
#include "bridge/module_fields.hpp"

namespace zelvor::bridge {

struct DialogAsk {
  std::string message;
  std::optional<std::string> title;
  std::optional<std::string> type;
  std::optional<std::pair<std::string, std::string>> buttonLabels;
};

struct DialogModule {
  static constexpr std::string_view kName = "Dialog";
  using Command = std::variant<DialogAsk>;
  static constexpr std::array<std::string_view, 5> kCommandNames = {"openDialog", "saveDialog", "messageDialog",
                                                                     "askDialog", "confirmDialog"};
  static constexpr std::array<CommandRefusal, 4> kRefusals = {{{"openDialog", "dialog > open"},
                                                               {"saveDialog", "dialog > save"},
                                                               {"messageDialog", "dialog > message"},
                                                               {"confirmDialog", "dialog > confirm"}}};

  static Decoded<Command> decode(std::string_view cmd, const Json& message, const std::string& path,
                                 const DuplicateKeys& duplicates) {
    if (cmd != "askDialog") return std::unexpected(unknownName(cmd, kCommandNames));
    DialogAsk ask;
    auto bad = decodeFields(
        message, path, duplicates,
        {{"message", true, [&](const Json& v) { return read(v, ask.message); }},
         {"title", false, [&](const Json& v) { return read(v, ask.title); }},
         {"type", false, [&](const Json& v) { return read(v, ask.type); }},
         {"buttonLabels", false, [&](const Json& v) { return readButtonLabels(v, ask.buttonLabels); }}});
    return decodedOrFailure<Command>(std::move(bad), std::move(ask));
  }

  // Task thread. The question box lands with the next change of the bridge.
  static Result<Json> run(const ModuleContext&, const DialogAsk&) { return fail(std::string(kNotAvailableYet)); }
};

}  // namespace zelvor::bridge

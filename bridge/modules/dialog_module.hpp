// The Dialog module: the yes/no question box. File pickers and the other
// message boxes are disabled.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bridge/bridge_texts.hpp"
#include "bridge/module_context.hpp"
#include "bridge/module_fields.hpp"
#include "shell/app_core.hpp"
#include "shell/question_box.hpp"

namespace zelvor::bridge {

// Holds the fields as the page sent them. Defaults are filled in later by questionFor, so an
// absent title can still be told apart from an empty one.
struct DialogAsk {
  std::string message;
  std::optional<std::string> title;
  std::optional<std::string> type;
  std::optional<std::pair<std::string, std::string>> buttonLabels;
};

struct DialogModule {
  static constexpr std::string_view kName = "Dialog";
  using Command = std::variant<DialogAsk>;
  // The full list goes into the unknown-name error, disabled commands included.
  static constexpr std::array<std::string_view, 5> kCommandNames = {"openDialog", "saveDialog", "messageDialog",
                                                                    "askDialog", "confirmDialog"};
  // Checked by the module table ahead of decode, which therefore needs no branch for these four.
  static constexpr std::array<CommandRefusal, 4> kRefusals = {{{"openDialog", "dialog > open"},
                                                               {"saveDialog", "dialog > save"},
                                                               {"messageDialog", "dialog > message"},
                                                               {"confirmDialog", "dialog > confirm"}}};

  static Decoded<Command> decode(std::string_view cmd, const Json& message, const std::string& path,
                                 const DuplicateKeys& duplicates) {
    // The comparison is exact, so "AskDialog" is unknown as well.
    if (cmd != "askDialog") return std::unexpected(unknownName(cmd, kCommandNames));
    DialogAsk ask;
    // The readers write straight into ask through references, so ask has to stay in place until
    // decodeFields has returned; it is moved out only on the line after.
    auto bad =
        decodeFields(message, path, duplicates,
                     {{"message", true, [&](const Json& v) { return read(v, ask.message); }},
                      {"title", false, [&](const Json& v) { return read(v, ask.title); }},
                      {"type", false, [&](const Json& v) { return read(v, ask.type); }},
                      {"buttonLabels", false, [&](const Json& v) { return readButtonLabels(v, ask.buttonLabels); }}});
    return decodedOrFailure<Command>(std::move(bad), std::move(ask));
  }

  // Task thread; blocks until the user answers the box.
  static Result<Json> run(const ModuleContext& context, const DialogAsk& ask) {
    // The box belongs to the calling window, and a failure to ask is passed on as the command's
    // error, distinct from an answer of no.
    auto answer = askQuestion(*context.core, context.window, questionFor(context.core->definition(), ask));
    if (!answer) return std::unexpected(answer.error());
    return Json(*answer);
  }

  // Turns the page's fields into a box request without showing anything, so defaults and icon
  // choice are settled before run blocks.
  static QuestionBoxRequest questionFor(const AppDefinition& definition, const DialogAsk& ask) {
    QuestionBoxRequest request;
    request.title = ask.title.value_or(definition.productName);  // "" stays empty
    request.message = ask.message;
    request.buttonLabels = ask.buttonLabels;
    // A copy is lowered, since ask is const; an absent type becomes "" and falls through to the
    // Info icon.
    std::string type = ask.type.value_or("");
    // Only ASCII letters change, whatever the locale: 'W' is 87, and 87 - 65 + 97 gives 119, 'w'.
    // "WARNING" thus matches "warning", and the bytes of non-ASCII characters pass through
    // unchanged.
    std::ranges::transform(type, type.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    // An unrecognised type is no error: "info", "question" and a misspelling all show the Info
    // icon.
    request.icon = type == "warning" ? QuestionBoxRequest::Icon::Warning
                   : type == "error" ? QuestionBoxRequest::Icon::Error
                                     : QuestionBoxRequest::Icon::Info;
    return request;
  }
};

}  // namespace zelvor::bridge

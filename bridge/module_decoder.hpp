// Step D of a call: the argument object (with `module` set from
// `__hostModule`) decoded into one command of the six built-in modules.
// Disabled commands decode to their allow-list refusal; everything else that
// does not fit fails with the decoder's own text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_message.hpp"
#include "bridge/module_commands.hpp"

namespace zelvor::bridge {

struct DecodeFailure {
  std::string text;
  // Set when `text` is the unknown-name text; holds the unknown name.
  std::optional<std::string> unknownName;
};

template <typename T>
using Decoded = std::expected<T, DecodeFailure>;

// The module selectors this build has, in table order.
inline constexpr std::string_view kModuleNames[] = {"App", "Window", "Shell", "Event", "Dialog", "Notification"};

Decoded<ModuleCall> decodeModuleCall(const Json& args, const DuplicateKeys& duplicates);

// The refusal name for a Window operation this module does not answer.
std::string windowRefusalName(std::string_view operation);

// What the page receives for a failed decoding (step D5), given the module
// selector the page sent.
std::string moduleDecodeRejection(const DecodeFailure& failure, std::string_view hostModule);

// "unknown variant `x`, expected one of `a`, `b`" ("expected `a`" for one name).
template <typename Names>
std::string unknownVariantText(std::string_view name, const Names& accepted) {
  std::string text = "unknown variant `" + std::string(name) + "`, expected ";
  std::size_t count = std::size(accepted);
  if (count == 0) return text + "nothing";
  if (count > 1) text += "one of ";
  bool first = true;
  for (std::string_view each : accepted) {
    if (!first) text += ", ";
    text += "`" + std::string(each) + "`";
    first = false;
  }
  return text;
}

}  // namespace zelvor::bridge

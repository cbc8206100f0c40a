// The pieces every module decoder is built from. Decoding follows the page's
// key order: the first bad field that is read wins, keys a command does not
// know are skipped, and missing required fields are reported after the walk,
// in declaration order. Disabled commands decode to their allow-list refusal.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/bridge_message.hpp"

namespace zelvor::bridge {

struct DecodeFailure {
  std::string text;
  // Set when `text` is the unknown-name text; holds the unknown name.
  std::optional<std::string> unknownName;
};

template <typename T>
using Decoded = std::expected<T, DecodeFailure>;

// A field reader's verdict: nothing when the value was taken.
using FieldFailure = std::optional<DecodeFailure>;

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

inline DecodeFailure decodeFailure(std::string text) { return DecodeFailure{std::move(text), std::nullopt}; }

template <typename Names>
DecodeFailure unknownName(std::string_view name, const Names& accepted) {
  return DecodeFailure{unknownVariantText(name, accepted), std::string(name)};
}

// The command's allow-list refusal ("'app > show' not in the allowlist (...)").
DecodeFailure refusal(std::string_view name);

// The refusal name a module gives a disabled command, if `cmd` is one.
struct CommandRefusal {
  std::string_view cmd;
  std::string_view name;
};
template <typename Refusals>
std::optional<std::string_view> refusalNameOf(const Refusals& refusals, std::string_view cmd) {
  for (const CommandRefusal& each : refusals) {
    if (each.cmd == cmd) return each.name;
  }
  return std::nullopt;
}

// --- field readers -------------------------------------------------------

FieldFailure read(const Json& value, std::string& out);
FieldFailure read(const Json& value, std::optional<std::string>& out);  // null: absent
FieldFailure read(const Json& value, std::uint64_t& out);
FieldFailure read(const Json& value, std::uint32_t& out);
// An event name, held to the label rule.
FieldFailure readEventName(const Json& value, std::string& out);
// An optional window label, held to the label rule.
FieldFailure readWindowLabel(const Json& value, std::optional<std::string>& out);
// Exactly two strings, or null for none.
FieldFailure readButtonLabels(const Json& value, std::optional<std::pair<std::string, std::string>>& out);

// --- objects ---------------------------------------------------------------

struct Field {
  std::string_view name;
  bool required;
  std::function<FieldFailure(const Json&)> read;
};

// Reads the fields of `object` (at `path` inside the arguments) in the page's key order.
FieldFailure decodeFields(const Json& object, const std::string& path, const DuplicateKeys& duplicates,
                          std::initializer_list<Field> fields);

// The selector of an enum whose tag lives in the object itself.
Decoded<std::string> readTag(const Json& object, const std::string& path, const DuplicateKeys& duplicates,
                             std::string_view tag);

// The decoded command, or the first fault found while reading it.
template <typename Command, typename T>
Decoded<Command> decodedOrFailure(FieldFailure bad, T value) {
  if (bad) return std::unexpected(std::move(*bad));
  return Command(std::move(value));
}

}  // namespace zelvor::bridge

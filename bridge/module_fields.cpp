/*
 * Checks and converts JSON fields one at a time, returning the first fault as a value.
 * decodeFields walks an object and hands each known key's value to that Field's read function; the
 * readers here fill their out parameter and return nothing, or return a failure. readTag fetches
 * the selector alone, before the shape of the rest is known.
 */
#include "bridge/module_fields.hpp"

#include <limits>
#include <vector>

#include "bridge/bridge_texts.hpp"
#include "shell/window_rules.hpp"

namespace zelvor::bridge {
namespace {

FieldFailure failure(std::string text) { return decodeFailure(std::move(text)); }

template <typename Unsigned>
FieldFailure readUnsigned(const Json& value, Unsigned& out, std::string_view wanted) {
  // The JSON library stores signed and unsigned integers as separate kinds, so a non-negative
  // number held as signed is accepted too.
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    auto number =
        value.is_number_unsigned() ? value.get<std::uint64_t>() : static_cast<std::uint64_t>(value.get<std::int64_t>());
    // Checked before the cast, which would wrap: 4294967296 read as u32 would become 0.
    if (number > std::numeric_limits<Unsigned>::max())
      return failure("invalid value: " + describeFound(value) + ", expected " + std::string(wanted));
    out = static_cast<Unsigned>(number);
    return std::nullopt;
  }
  // Only negative integers get this far, so -1 is an invalid value, whereas 1.5 or "1" is an
  // invalid type.
  if (value.is_number_integer())
    return failure("invalid value: " + describeFound(value) + ", expected " + std::string(wanted));
  return failure(invalidType(value, wanted));
}

FieldFailure expectObject(const Json& value) {
  if (!value.is_object()) return failure(invalidType(value, "a map"));
  return std::nullopt;
}

}  // namespace

DecodeFailure refusal(std::string_view name) { return decodeFailure(allowlistRefusal(name)); }

FieldFailure read(const Json& value, std::string& out) {
  if (!value.is_string()) return failure(invalidType(value, "a string"));
  out = value.get<std::string>();
  return std::nullopt;
}

FieldFailure read(const Json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  // Reading into a temporary leaves `out` unchanged when the value is not a string.
  std::string text;
  if (auto bad = read(value, text)) return bad;
  out = std::move(text);
  return std::nullopt;
}

FieldFailure read(const Json& value, std::uint64_t& out) { return readUnsigned(value, out, "u64"); }
FieldFailure read(const Json& value, std::uint32_t& out) { return readUnsigned(value, out, "u32"); }

FieldFailure readEventName(const Json& value, std::string& out) {
  if (auto bad = read(value, out)) return bad;
  // `out` already holds the rejected name here, so callers must go by the returned failure.
  if (!isValidLabel(out)) return failure(labelRuleText("Event name"));
  return std::nullopt;
}

FieldFailure readWindowLabel(const Json& value, std::optional<std::string>& out) {
  if (auto bad = read(value, out)) return bad;
  if (out && !isValidLabel(*out)) return failure(labelRuleText("Window label"));
  return std::nullopt;
}

FieldFailure readButtonLabels(const Json& value, std::optional<std::pair<std::string, std::string>>& out) {
  constexpr std::string_view kWanted = "an array of length 2";
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (!value.is_array()) return failure(invalidType(value, kWanted));
  if (value.size() != 2)
    return failure("invalid length " + std::to_string(value.size()) + ", expected " + std::string(kWanted));
  // Both strings must be read before `out` is set; a bad second label leaves it untouched.
  std::pair<std::string, std::string> labels;
  if (auto bad = read(value[0], labels.first)) return bad;
  if (auto bad = read(value[1], labels.second)) return bad;
  out = std::move(labels);
  return std::nullopt;
}

FieldFailure decodeFields(const Json& object, const std::string& path, const DuplicateKeys& duplicates,
                          std::initializer_list<Field> fields) {
  if (auto bad = expectObject(object)) return bad;
  // One flag per field, matched by position in `fields`; `index` has to advance in step with both
  // loops.
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, value] : object.items()) {
    std::size_t index = 0;
    for (const Field& field : fields) {
      if (field.name == key) {
        // The parsed object keeps one value per key, so a repeat shows only in `duplicates`,
        // looked up by path. It is reported before the value is read, even if that value is bad
        // too.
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
    // For required fields a and b, an empty object reports a, whereas {"b": ...} with a bad b has
    // already failed on b during the walk.
    if (field.required && !seen[index]) return failure("missing field `" + std::string(field.name) + "`");
    ++index;
  }
  return std::nullopt;
}

Decoded<std::string> readTag(const Json& object, const std::string& path, const DuplicateKeys& duplicates,
                             std::string_view tag) {
  if (auto bad = expectObject(object)) return std::unexpected(*bad);
  auto found = object.find(std::string(tag));
  if (found == object.end()) return std::unexpected(decodeFailure("missing field `" + std::string(tag) + "`"));
  // A tag sent twice is reported as a duplicate even when its value is not a string.
  if (duplicates.contains(path, tag))
    return std::unexpected(decodeFailure("duplicate field `" + std::string(tag) + "`"));
  if (!found->is_string()) return std::unexpected(decodeFailure(invalidType(*found, "variant identifier")));
  return found->get<std::string>();
}

}  // namespace zelvor::bridge

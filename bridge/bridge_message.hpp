// `BridgeMessage`: the one message form the page posts, and its strict
// reader. A failure's text is the reader's description of the fault ending
// with " at line L column C"; the dispatcher shows it after "JSON error: ".
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/json_values.hpp"
#include "shell/error.hpp"

namespace zelvor::bridge {

// Keys that appeared more than once in one object of the arguments. The
// object keeps the last value in the place of the first; decoders that read
// such a key report it as a duplicate field.
class DuplicateKeys {
 public:
  void add(std::string path, std::string key) { entries_.emplace(std::move(path), std::move(key)); }
  [[nodiscard]] bool contains(std::string_view path, std::string_view key) const {
    return entries_.contains(std::pair<std::string, std::string>(path, key));
  }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

 private:
  std::set<std::pair<std::string, std::string>> entries_;
};

// Path of a member inside the argument object ("" is the object itself),
// JSON-pointer style so that every key has one unambiguous path.
std::string childPath(std::string_view parent, std::string_view key);

struct BridgeMessage {
  std::string cmd;
  std::uint64_t callback = 0;
  std::uint64_t error = 0;
  std::optional<std::string> hostModule;  // null counts as absent
  Json args = Json::object();             // every other key, in the page's order
  DuplicateKeys duplicates;
};

// Nesting deeper than this is refused: later encoders and decoders recurse.
inline constexpr std::size_t kMaxNesting = 128;

// Exactly one JSON value, trailing white space allowed.
Result<BridgeMessage> readBridgeMessage(std::string_view text);

}  // namespace zelvor::bridge

// `CallResolver`: the reply handle of one page call. Its reply is a script
// that calls the page's success or failure function, queued for the calling
// window; it may be used from any thread, at most once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/json_values.hpp"

namespace zelvor {
class Window;
}

namespace zelvor::bridge {

// Objects and arrays whose JSON is longer than this go through the
// document's JSON parser instead of being written as a literal: the one the
// injected scripts kept before any page script ran (processNames().jsonParser),
// never the JSON.parse the document holds when the script runs.
inline constexpr std::size_t kLiteralReplyLimit = 10240;
// A parser form this long or longer is not used (the engine's string limit).
inline constexpr std::size_t kJsonParseFormLimit = (std::size_t{1} << 30) - 2;

// The argument text of a reply script for the compact JSON `json`: the JSON
// itself, or window["<parser>"]('<JSON with \ and ' escaped>').
std::string replyArgument(const std::string& json, std::size_t formLimit = kJsonParseFormLimit);

// Calls window["_" + id] with `argument`, or warns that the callback is gone.
std::string replyScript(std::uint64_t id, std::string_view argument);

class CallResolver {
 public:
  CallResolver(std::weak_ptr<Window> window, std::uint64_t callback, std::uint64_t error)
      : window_(std::move(window)), callback_(callback), error_(error) {}
  CallResolver(CallResolver&&) noexcept = default;
  CallResolver& operator=(CallResolver&&) noexcept = default;
  CallResolver(const CallResolver&) = delete;
  CallResolver& operator=(const CallResolver&) = delete;

  // Any thread. A second use of the same resolver delivers nothing.
  void resolve(const Json& value);
  void reject(const Json& value);

  [[nodiscard]] std::uint64_t callbackId() const { return callback_; }
  [[nodiscard]] std::uint64_t errorId() const { return error_; }

 private:
  void deliver(std::uint64_t id, const Json& value);

  std::weak_ptr<Window> window_;
  std::uint64_t callback_;
  std::uint64_t error_;
  bool used_ = false;
};

}  // namespace zelvor::bridge

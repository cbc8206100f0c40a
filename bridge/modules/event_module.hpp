// The Event module: the page registers and removes its listeners and emits
// events to other pages and to the host's own listeners.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "bridge/module_context.hpp"
#include "bridge/module_fields.hpp"

namespace zelvor::bridge {

// A request to register one listener. The handler number comes from the page and is handed back to
// it inside the registration script; the host's table keeps the id drawn in run instead.
struct EventListen {
  std::string event;
  // Part of the key the listener is stored under, together with the event name; it does not choose
  // the page that listens, which is the caller's.
  std::optional<std::string> windowLabel;
  std::uint64_t handler = 0;
};

// The event name serves the removal script alone, as the host's table removes by id.
struct EventUnlisten {
  std::string event;
  std::uint32_t eventId = 0;
};

// Without a window label the event goes to all windows; with one, to that window. The host's own
// listeners are triggered in both cases.
struct EventEmit {
  std::string event;
  std::optional<std::string> windowLabel;
  std::optional<Json> payload;  // absent and null both mean none
};

struct EventModule {
  static constexpr std::string_view kName = "Event";
  using Command = std::variant<EventListen, EventUnlisten, EventEmit>;
  static constexpr std::array<std::string_view, 3> kCommandNames = {"listen", "unlisten", "emit"};
  // No command is disabled, but the module table reads kRefusals from each module, so the empty
  // array has to be there.
  static constexpr std::array<CommandRefusal, 0> kRefusals = {};

  // Each branch fills its own command type, and that type later selects the run overload. A new
  // command needs a struct, an alternative in Command, a name in kCommandNames, a branch here and
  // a runner.
  static Decoded<Command> decode(std::string_view cmd, const Json& message, const std::string& path,
                                 const DuplicateKeys& duplicates) {
    if (cmd == "listen") {
      EventListen listen;
      // The fields marked false are the ones stored in optionals; the others have no value that
      // could stand for absent.
      auto bad =
          decodeFields(message, path, duplicates,
                       {{"event", true, [&](const Json& v) { return readEventName(v, listen.event); }},
                        {"windowLabel", false, [&](const Json& v) { return readWindowLabel(v, listen.windowLabel); }},
                        {"handler", true, [&](const Json& v) { return read(v, listen.handler); }}});
      return decodedOrFailure<Command>(std::move(bad), std::move(listen));
    }
    if (cmd == "unlisten") {
      EventUnlisten unlisten;
      auto bad = decodeFields(message, path, duplicates,
                              {{"event", true, [&](const Json& v) { return readEventName(v, unlisten.event); }},
                               {"eventId", true, [&](const Json& v) { return read(v, unlisten.eventId); }}});
      return decodedOrFailure<Command>(std::move(bad), std::move(unlisten));
    }
    if (cmd == "emit") {
      EventEmit emit;
      auto bad =
          decodeFields(message, path, duplicates,
                       {{"event", true, [&](const Json& v) { return readEventName(v, emit.event); }},
                        {"windowLabel", false, [&](const Json& v) { return readWindowLabel(v, emit.windowLabel); }},
                        {"payload", false, [&](const Json& v) -> FieldFailure {
                           // A null is dropped, so the optional holds no JSON null: {"payload":
                           // null} decodes like a missing payload, while 0, false and "" are kept
                           // as real payloads.
                           if (!v.is_null()) emit.payload = v;
                           return std::nullopt;
                         }}});
      return decodedOrFailure<Command>(std::move(bad), std::move(emit));
    }
    // Names match exactly, so "Listen" ends here, and the error lists the three accepted names.
    return std::unexpected(unknownName(cmd, kCommandNames));
  }

  // Task thread. Each script is queued in the calling window before the
  // reply, so the page's registry agrees with the host when the promise settles.
  static Result<Json> run(const ModuleContext& context, const EventListen& listen);
  // Succeeds with null even when the host has no entry for the id, because the result of the
  // removal is ignored.
  static Result<Json> run(const ModuleContext& context, const EventUnlisten& unlisten);
  // Replies null once delivery has been accepted; the reply carries nothing back from the
  // listeners.
  static Result<Json> run(const ModuleContext& context, const EventEmit& emit);
};

}  // namespace zelvor::bridge

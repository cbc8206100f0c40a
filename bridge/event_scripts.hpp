// The scripts the host queues in a page for events: registering and removing
// a page listener, delivering an envelope, and keeping `__windows` current.
// Event names and labels given here have passed the name rule (letters,
// digits, "-", "/", ":", "_"), so they cannot leave the quotes they sit in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvor::bridge {

// Pushes {id, windowLabel, handler: window["_" + handler]} onto the page's
// registry array for `event`, creating both as non-writable properties.
std::string listenerScript(std::string_view registry, std::string_view event,
                           const std::optional<std::string>& windowLabel, std::uint32_t id, std::uint64_t handler);

// Removes the first record with `id` from the registry's array for `event`.
std::string removalScript(std::string_view registry, std::string_view event, std::uint32_t id);

// Calls the delivery function, when the document has one, with the envelope.
// `payloadArgument` is JavaScript that yields the payload (see replyArgument).
std::string deliveryScript(std::string_view deliveryFunction, std::string_view event,
                           const std::optional<std::string>& windowLabel, std::string_view payloadArgument);

// Drops the entries labelled `label` from `__HOST_METADATA__.__windows`.
std::string windowsPruningScript(std::string_view label);

}  // namespace zelvor::bridge

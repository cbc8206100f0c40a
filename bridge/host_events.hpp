// What the updater may do with events, implemented by the bridge host: the
// updater depends on this interface, never the bridge on the updater.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bridge/json_values.hpp"
#include "shell/error.hpp"

namespace zelvor::bridge {

class HostEvents {
 public:
  // Called with the listener's own id and the payload as compact JSON text
  // (none when the event carried none). Runs on the thread that triggered.
  using HostHandler = std::function<void(std::uint32_t id, const std::optional<std::string>& payloadText)>;

  virtual ~HostEvents() = default;

  // Any thread: delivers an updater notification as a loop event on the UI
  // thread. Failing to post is ignored: nothing acts on these notifications.
  virtual void postUpdaterNotification(std::string name, std::string payloadJson) = 0;

  // Any thread, also from inside a host handler (the change then takes
  // effect after the trigger that runs it). A `windowLabel` limits the
  // listener to events whose source window has that label.
  virtual std::uint32_t listenHost(std::string name, std::optional<std::string> windowLabel, HostHandler handler) = 0;
  virtual std::uint32_t onceHost(std::string name, std::optional<std::string> windowLabel, HostHandler handler) = 0;
  virtual void unlistenHost(std::uint32_t id) = 0;
  virtual void triggerHost(std::string name, std::optional<std::string> sourceLabel,
                           std::optional<std::string> payloadText) = 0;

  // Any thread. Every window, listening or not, gets the envelope with
  // `windowLabel` = `sourceLabel`; fails with the first script that cannot
  // be queued, or when `name` breaks the event-name rule.
  virtual Result<void> emitToAll(std::optional<std::string> sourceLabel, const std::string& name,
                                 const Json& payload) = 0;
  // Like emitToAll, for the windows labelled `targetLabel` only.
  virtual Result<void> emitToWindow(const std::string& targetLabel, std::optional<std::string> sourceLabel,
                                    const std::string& name, const Json& payload) = 0;
};

}  // namespace zelvor::bridge

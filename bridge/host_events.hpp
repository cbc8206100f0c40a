// What the updater may do with events, implemented by the bridge host: the
// updater depends on this interface, never the bridge on the updater.
#pragma once

#include <string>

namespace zelvor::bridge {

class HostEvents {
 public:
  virtual ~HostEvents() = default;

  // Any thread: delivers an updater notification as a loop event on the UI
  // thread. Failing to post is ignored: nothing acts on these notifications.
  virtual void postUpdaterNotification(std::string name, std::string payloadJson) = 0;
};

}  // namespace zelvor::bridge

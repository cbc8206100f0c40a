// Events the UI loop delivers to the application core. Nothing in this client
// cancels an exit request or acts on an updater notification; the events exist
// so that the loop's behaviour is observable and extensible.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "shell/window_events.hpp"

namespace zelvor {

namespace loop_event {
struct Ready {};
struct Idle {};
struct Window {
  std::string label;
  const WindowEvent* event;  // valid during delivery only
};
struct ExitRequested {
  std::shared_ptr<Veto> cancel;  // vetoing it cancels the exit
};
struct Exit {
  int code = 0;
};
struct UpdaterNotification {
  std::string name;
  std::string payloadJson;
};
}  // namespace loop_event

using LoopEvent = std::variant<loop_event::Ready, loop_event::Idle, loop_event::Window, loop_event::ExitRequested,
                               loop_event::Exit, loop_event::UpdaterNotification>;

}  // namespace zelvor

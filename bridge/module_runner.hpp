// Carrying out a decoded module call. Runs on the task runner (never the UI
// thread); the dispatcher turns the result into `resolve` or `reject`.
#pragma once

#include <memory>

#include "bridge/json_values.hpp"
#include "bridge/module_commands.hpp"
#include "shell/error.hpp"

namespace zelvor {
class AppCore;
class Window;
}  // namespace zelvor

namespace zelvor::bridge {

struct ModuleContext {
  std::shared_ptr<AppCore> core;
  std::shared_ptr<Window> window;  // the window whose page made the call
};

// Task thread. Scripts the call queues in its window run before its reply.
Result<Json> runModuleCall(const ModuleContext& context, const ModuleCall& call);

// One entry per module; each lives in its module's file.
Result<Json> runApp(const ModuleContext& context, AppQuery query);
Result<Json> runNotification(const ModuleContext& context, NotificationQuery query);

}  // namespace zelvor::bridge

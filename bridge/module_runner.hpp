// Carrying out a decoded module call. Runs on the task runner (never the UI
// thread); the dispatcher turns the result into `resolve` or `reject`.
#pragma once

#include "bridge/json_values.hpp"
#include "bridge/module_context.hpp"
#include "bridge/module_table.hpp"
#include "shell/error.hpp"

namespace zelvor::bridge {

// Task thread. Scripts the call queues in its window run before its reply.
inline Result<Json> runModuleCall(const ModuleContext& context, const ModuleCall& call) {
  return BuiltInModules::run(context, call);
}

}  // namespace zelvor::bridge

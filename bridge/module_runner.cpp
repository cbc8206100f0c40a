#include "bridge/module_runner.hpp"

#include <type_traits>

#include "bridge/bridge_texts.hpp"

namespace zelvor::bridge {

Result<Json> runModuleCall(const ModuleContext& context, const ModuleCall& call) {
  return std::visit(
      [&](const auto& command) -> Result<Json> {
        using Command = std::decay_t<decltype(command)>;
        if constexpr (std::is_same_v<Command, AppQuery>) {
          return runApp(context, command);
        } else if constexpr (std::is_same_v<Command, NotificationQuery>) {
          return runNotification(context, command);
        } else {
          // Shell, Dialog, Window and Event calls decode completely; carrying
          // them out is the next step of the bridge.
          return fail(std::string(kNotAvailableYet));
        }
      },
      call);
}

}  // namespace zelvor::bridge

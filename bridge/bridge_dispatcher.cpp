#include "bridge/bridge_dispatcher.hpp"

#include <optional>
#include <variant>

#include "bridge/app_command_table.hpp"
#include "bridge/bridge_host.hpp"
#include "bridge/bridge_message.hpp"
#include "bridge/bridge_texts.hpp"
#include "bridge/call_resolver.hpp"
#include "bridge/module_decoder.hpp"
#include "bridge/module_table.hpp"
#include "bridge/modules/event_module.hpp"
#include "bridge/page_standing.hpp"
#include "shell/app_core.hpp"
#include "shell/task_faults.hpp"
#include "shell/window.hpp"

namespace zelvor::bridge {

// Scans the input once, so a prefix that forms only when the text around a removed one closes up
// stays. "plugin:fs|plugin:read" becomes "fs|read" and then "fs"; without a "|" the whole
// remainder is the name.
std::string pluginName(const std::string& cmd) {
  constexpr std::string_view kPrefix = "plugin:";
  std::string remainder;
  for (std::size_t at = 0; at < cmd.size();) {
    if (cmd.compare(at, kPrefix.size(), kPrefix) == 0) {
      at += kPrefix.size();
    } else {
      remainder += cmd[at++];
    }
  }
  return remainder.substr(0, remainder.find('|'));
}

void BridgeDispatcher::onPageMessage(Window& window, const std::string& text) {
  auto core = core_.lock();
  if (!core) return;

  auto message = readBridgeMessage(text);
  if (!message) {
    // No reply: the page's promise stays pending by design.
    (void)window.evaluateScript("console.error(" + jsonStringLiteral("JSON error: " + message.error().text) + ")");
    return;
  }

  if (message->cmd == "__initialized") {
    auto url = message->args.find("url");
    if (url != message->args.end() && url->is_string() && pageLoad_) pageLoad_(window, url->get<std::string>());
    return;
  }

  const AppDefinition& definition = core->definition();
  PageStanding standing =
      pageStanding(definition.portalUrl, core->state().remoteAccess, window.label(), window.currentUrl());
  CallResolver resolver(window.weak_from_this(), message->callback, message->error);

  if (standing.refusal) {
    resolver.reject(*standing.refusal);
    return;
  }

  if (message->hostModule) {
    const std::string& module = *message->hostModule;
    if (!standing.mayUseModules()) {
      resolver.reject(std::string(kNotAllowedByScope));
      return;
    }
    Json args = std::move(message->args);
    args["module"] = module;
    auto decoded = decodeModuleCall(args, message->duplicates);
    if (!decoded) {
      resolver.reject(moduleDecodeRejection(decoded.error(), module));
      return;
    }
    core->spawnTask([context = ModuleContext{core, host_, window.shared_from_this()}, call = std::move(*decoded),
                     resolver = std::move(resolver)]() mutable {
      // An emit's deliveries and its reply go to the UI thread together, to
      // join one evaluation. Other calls post their scripts at once: a page's
      // `once` relies on an unlisten's removal script reaching it before the
      // delivery of an emit it sent afterwards, which another task queues.
      std::optional<UiThread::TextHold> hold;
      if (std::holds_alternative<EventEmit>(call)) hold.emplace(context.core->ui());
      // A call that throws is rejected with the exception's text, as any failure.
      runTurningExceptionsIntoFailures(
          "a page call",
          [&] {
            auto result = BuiltInModules::run(context, call);
            if (result) {
              resolver.resolve(*result);
            } else {
              resolver.reject(result.error().text);
            }
          },
          [&](const std::string& failure) { resolver.reject(failure); });
    });
    return;
  }

  if (message->cmd.starts_with("plugin:")) {
    std::string name = pluginName(message->cmd);
    if (!standing.mayUsePlugin(name)) {
      resolver.reject(std::string(kNotAllowedByScope));
    } else {
      resolver.reject(pluginNotFound(name));
    }
    return;
  }

  const AppCommandTable* commands = host_->commands();
  const AppCommandTable::Handler* handler = commands ? commands->find(message->cmd) : nullptr;
  if (handler == nullptr) {
    resolver.reject(commandNotFound(message->cmd));
    return;
  }
  (*handler)(message->args, resolver);
}

}  // namespace zelvor::bridge

// The built-in modules of the bridge, one row each. A module is one header
// under bridge/modules/ with its name, its command types, the refusal names
// of its disabled commands, a decoder and one runner per command type; the
// table derives the decoded-call variant and the dispatch from the rows.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "bridge/modules/app_module.hpp"
#include "bridge/modules/dialog_module.hpp"
#include "bridge/modules/event_module.hpp"
#include "bridge/modules/notification_module.hpp"
#include "bridge/modules/shell_module.hpp"
#include "bridge/modules/window_module.hpp"

namespace zelvor::bridge {

namespace module_table_detail {

template <typename... Variants>
struct Concat;
template <typename Variant>
struct Concat<Variant> {
  using type = Variant;
};
template <typename... A, typename... B, typename... Rest>
struct Concat<std::variant<A...>, std::variant<B...>, Rest...> : Concat<std::variant<A..., B...>, Rest...> {};

template <typename T, typename Variant>
struct Holds;
template <typename T, typename... Ts>
struct Holds<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};

// The module whose commands include T; void when none does.
template <typename T, typename... Modules>
struct Owner {
  using type = void;
};
template <typename T, typename Module, typename... Rest>
struct Owner<T, Module, Rest...> {
  using type = std::conditional_t<Holds<T, typename Module::Command>::value, Module, typename Owner<T, Rest...>::type>;
};

}  // namespace module_table_detail

template <typename... Modules>
struct ModuleTable {
  // Every command of every module, one alternative each.
  using Call = typename module_table_detail::Concat<typename Modules::Command...>::type;

  // The module selectors, in table order (the order the unknown-name text lists them).
  static constexpr std::array<std::string_view, sizeof...(Modules)> kNames = {Modules::kName...};

  [[nodiscard]] static bool has(std::string_view module) { return ((module == Modules::kName) || ...); }

  // `message` (at `path` inside the arguments) decoded by the module named `module`, which the table has.
  static Decoded<Call> decode(std::string_view module, const Json& message, const std::string& path,
                              const DuplicateKeys& duplicates) {
    std::optional<Decoded<Call>> decoded;
    (void)((module == Modules::kName && (decoded.emplace(decodeBy<Modules>(message, path, duplicates)), true)) || ...);
    if (!decoded) return std::unexpected(unknownName(module, kNames));
    return std::move(*decoded);
  }

  // Task thread (never the UI thread): carries out a decoded call, which the
  // dispatcher turns into `resolve` or `reject`. Each command goes to its own
  // module's runner; a command type whose module has no runner for it does
  // not compile. Scripts the call queues in its window run before its reply.
  static Result<Json> run(const ModuleContext& context, const Call& call) {
    return std::visit(
        [&](const auto& command) -> Result<Json> {
          using Command = std::decay_t<decltype(command)>;
          using Module = typename module_table_detail::Owner<Command, Modules...>::type;
          static_assert(!std::is_void_v<Module>, "a command type belongs to no module");
          return Module::run(context, command);
        },
        call);
  }

 private:
  template <typename Module>
  static Decoded<Call> decodeBy(const Json& message, const std::string& path, const DuplicateKeys& duplicates) {
    auto cmd = readTag(message, path, duplicates, "cmd");
    if (!cmd) return std::unexpected(cmd.error());
    if (auto refused = refusalNameOf(Module::kRefusals, *cmd)) return std::unexpected(refusal(*refused));
    auto command = Module::decode(*cmd, message, path, duplicates);
    if (!command) return std::unexpected(command.error());
    return std::visit(
        [](auto&& each) { return Call(std::in_place_type<std::decay_t<decltype(each)>>, std::move(each)); },
        std::move(*command));
  }
};

using BuiltInModules = ModuleTable<AppModule, WindowModule, ShellModule, EventModule, DialogModule, NotificationModule>;

// A decoded call of any built-in module.
using ModuleCall = BuiltInModules::Call;

}  // namespace zelvor::bridge

/*
 * Registers `greet` and answers it, settling the resolver once on each path: a rejection for a
 * missing or non-string `name`, otherwise the greeting.
 */
#include "bridge/app_command_table.hpp"

#include "bridge/bridge_texts.hpp"

namespace zelvor::bridge {

void greet(const Json& args, CallResolver& resolver) {
  constexpr std::string_view kPrefix = "invalid args `name` for command `greet`: ";
  auto name = args.find("name");
  if (name == args.end()) {
    resolver.reject(std::string(kPrefix) + "command greet missing required key name");
    return;
  }
  // A `name` of JSON null counts as present, so it gets the type error.
  if (!name->is_string()) {
    resolver.reject(std::string(kPrefix) + invalidType(*name, "a string"));
    return;
  }
  resolver.resolve(greeting(name->get_ref<const std::string&>()));
}

std::shared_ptr<const AppCommandTable> makeAppCommandTable() {
  auto table = std::make_shared<AppCommandTable>();
  table->add("greet", greet);
  return table;
}

}  // namespace zelvor::bridge

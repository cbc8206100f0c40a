// `AppCommandTable`: the application's own commands, reached by a message
// without `__hostModule` whose `cmd` is not a plugin name. Handlers run on
// the UI thread inside the dispatcher and answer before they return.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call_resolver.hpp"
#include "bridge/json_values.hpp"

namespace zelvor::bridge {

class AppCommandTable {
 public:
  using Handler = std::function<void(const Json& args, CallResolver& resolver)>;

  void add(std::string name, Handler handler) { handlers_.insert_or_assign(std::move(name), std::move(handler)); }
  [[nodiscard]] const Handler* find(std::string_view name) const {
    auto found = handlers_.find(name);
    return found == handlers_.end() ? nullptr : &found->second;
  }
  // In name order.
  [[nodiscard]] std::vector<std::string_view> names() const {
    std::vector<std::string_view> all;
    for (const auto& [name, handler] : handlers_) all.push_back(name);
    return all;
  }

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// The table of this application: `greet` alone.
std::shared_ptr<const AppCommandTable> makeAppCommandTable();

void greet(const Json& args, CallResolver& resolver);

}  // namespace zelvor::bridge

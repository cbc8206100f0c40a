// The App module: the application's name and versions, read from the
// immutable definition. Showing and hiding the application are disabled.
#pragma once

#include <array>
#include <variant>

#include "bridge/bridge_texts.hpp"
#include "bridge/module_context.hpp"
#include "bridge/module_fields.hpp"
#include "shell/app_core.hpp"

namespace zelvor::bridge {

// The enum is itself the single alternative of Command, so one run overload serves every query
// here. A new query needs an enumerator, a name in kCommandNames, a branch in decode and a case in
// run.
enum class AppQuery { GetAppVersion, GetAppName, GetHostVersion };

struct AppModule {
  static constexpr std::string_view kName = "App";
  using Command = std::variant<AppQuery>;
  // Holds the disabled names too, because this list is what decode hands to the unknown-name
  // error.
  static constexpr std::array<std::string_view, 5> kCommandNames = {"getAppVersion", "getAppName", "getHostVersion",
                                                                    "show", "hide"};
  // The module table looks here before it calls decode, so "show" ends as a refusal there and not
  // as an unknown name.
  static constexpr std::array<CommandRefusal, 2> kRefusals = {{{"show", "app > show"}, {"hide", "app > hide"}}};

  // The queries take no arguments, so the message is not looked at.
  static Decoded<Command> decode(std::string_view cmd, const Json&, const std::string&, const DuplicateKeys&) {
    if (cmd == "getAppVersion") return AppQuery::GetAppVersion;
    if (cmd == "getAppName") return AppQuery::GetAppName;
    if (cmd == "getHostVersion") return AppQuery::GetHostVersion;
    return std::unexpected(unknownName(cmd, kCommandNames));
  }

  // Task thread.
  static Result<Json> run(const ModuleContext& context, AppQuery query) {
    const AppDefinition& definition = context.core->definition();
    switch (query) {
      case AppQuery::GetAppVersion: return Json(definition.version.text());
      case AppQuery::GetAppName: return Json(definition.productName);
      case AppQuery::GetHostVersion: return Json(std::string(kHostVersion));
    }
    // Reached when the value matches no enumerator above, such as one made by a cast.
    return fail("unknown App query");
  }
};

}  // namespace zelvor::bridge

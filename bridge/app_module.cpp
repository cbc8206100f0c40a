// The App module: the application's name and versions, read from the
// immutable definition.
#include "bridge/bridge_texts.hpp"
#include "bridge/module_runner.hpp"
#include "shell/app_core.hpp"

namespace zelvor::bridge {

Result<Json> runApp(const ModuleContext& context, AppQuery query) {
  const AppDefinition& definition = context.core->definition();
  switch (query) {
    case AppQuery::GetAppVersion: return Json(definition.version.text());
    case AppQuery::GetAppName: return Json(definition.productName);
    case AppQuery::GetHostVersion: return Json(std::string(kHostVersion));
  }
  return fail("unknown App query");
}

}  // namespace zelvor::bridge

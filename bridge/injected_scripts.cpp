#include "bridge/injected_scripts.hpp"

#include <algorithm>

#include "bridge/json_values.hpp"
#include "bridge_scripts_embedded.hpp"
#include "text/replace_all.hpp"

namespace zelvor::bridge {
namespace {

// The sources hold quoted placeholders ("__HOST_TEMPLATE_NAME__") so that
// they stay valid JavaScript; each is replaced, quotes included, by JSON.
std::string fill(std::string_view source, std::string_view name, const std::string& json) {
  // With name LABEL and json "main" (quotes included), "__HOST_TEMPLATE_LABEL__" in the source
  // becomes "main".
  std::string out(source);
  text::replaceAll(out, "\"__HOST_TEMPLATE_" + std::string(name) + "__\"", json);
  return out;
}

std::string patternName(Pattern pattern) {
  switch (pattern) {
    case Pattern::Brownfield: return "brownfield";
  }
  return "brownfield";
}

}  // namespace

ScriptSettings scriptSettingsFor(const AppDefinition& definition, const std::vector<std::string>& allLabels,
                                 const std::string& label) {
  ScriptSettings settings;
  settings.allLabels = allLabels;
  settings.label = label;
  settings.freezePrototype = definition.freezePrototype;
  settings.pattern = definition.pattern;
  settings.injectGlobalApi = definition.injectGlobalApi;
  settings.names = processNames();
  return settings;
}

std::string postMessageScript() { return std::string(scripts::kPostMessage); }

std::string metadataScript(const std::vector<std::string>& allLabels, const std::string& label) {
  Json windows = Json::array();
  for (const std::string& each : allLabels) windows.push_back({{"label", each}});
  // The window's own label may not be in the list yet: labels [a] with label b give
  // [{"label":"a"},{"label":"b"}], while a listed label is not repeated.
  if (std::ranges::find(allLabels, label) == allLabels.end()) windows.push_back({{"label", label}});
  // The replace handler turns bytes that are not UTF-8 into U+FFFD; the default handler would
  // throw here.
  std::string script =
      fill(scripts::kMetadata, "WINDOWS", windows.dump(-1, ' ', false, Json::error_handler_t::replace));
  return fill(script, "LABEL", jsonStringLiteral(label));
}

std::string mainScript(const ScriptSettings& settings) {
  std::string body;
  if (settings.freezePrototype) body += std::string(scripts::kFreezePrototype) + "\n";
  body += fill(scripts::kJsonParser, "JSON_PARSER", jsonStringLiteral(settings.names.jsonParser)) + "\n";
  body += fill(scripts::kPattern, "PATTERN", jsonStringLiteral(patternName(settings.pattern))) + "\n";
  body += std::string(scripts::kIpc) + "\n";
  // Shared by the bundle and the core part; declarations local to this body.
  body += std::string(scripts::kCallbacks) + "\n";
  if (settings.injectGlobalApi) body += ";(function () {\n" + std::string(scripts::kApiBundle) + "\n})()\n";
  body += std::string(scripts::kCore) + "\n";
  std::string event = fill(scripts::kEvent, "LISTENERS", jsonStringLiteral(settings.names.listenerRegistry));
  body += fill(event, "DELIVERY", jsonStringLiteral(settings.names.deliveryFunction)) + "\n";
  body += std::string(scripts::kPageLoad) + "\n";
  return "(function () {\n" + body + "})()\n";
}

std::vector<std::string> injectedScripts(const ScriptSettings& settings) {
  return {postMessageScript(), metadataScript(settings.allLabels, settings.label), mainScript(settings)};
}

}  // namespace zelvor::bridge

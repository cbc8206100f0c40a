// The scripts the host registers for every document of a window, after the
// web-view layer's own script: 1 the post-message script, 2 the metadata
// script, 3 the main script (the original JSON parser, pattern, IPC, page
// API bundle, core part, event part, page-load notice). The .js sources are
// embedded at build time.
#pragma once

#include <string>
#include <vector>

#include "bridge/process_names.hpp"
#include "shell/app_definition.hpp"

namespace zelvor::bridge {

struct ScriptSettings {
  std::vector<std::string> allLabels;  // windows known when this one was prepared
  std::string label;                   // this window
  bool freezePrototype = false;
  Pattern pattern = Pattern::Brownfield;
  bool injectGlobalApi = true;
  ProcessNames names;
};

ScriptSettings scriptSettingsFor(const AppDefinition& definition, const std::vector<std::string>& allLabels,
                                 const std::string& label);

std::string postMessageScript();
std::string metadataScript(const std::vector<std::string>& allLabels, const std::string& label);
std::string mainScript(const ScriptSettings& settings);

// Scripts 1 to 3, in registration order.
std::vector<std::string> injectedScripts(const ScriptSettings& settings);

}  // namespace zelvor::bridge

// The module names the page API bundle sends that this host does not have,
// with the bundle namespace that sends each. The dispatcher needs no list
// (every name outside the module table gets the module-not-enabled
// refusal); this one says which of the bundle's namespaces meet it.
#pragma once

#include <array>
#include <string_view>

namespace zelvor::bridge {

struct AbsentModule {
  std::string_view name;             // the `__hostModule` value
  std::string_view bundleNamespace;  // on `__HOST__`
};

inline constexpr std::array<AbsentModule, 8> kAbsentModules = {{
    {"Process", "process"},
    {"Fs", "fs"},
    {"Os", "os"},
    {"Path", "path"},
    {"Http", "http"},
    {"Cli", "cli"},
    {"Clipboard", "clipboard"},
    {"GlobalShortcut", "globalShortcut"},
}};

}  // namespace zelvor::bridge

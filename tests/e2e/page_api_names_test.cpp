// The page API declarations (bridge/types/host-page-api.d.ts) held to the
// real bundle in the real engine: every name the declarations give
// `__HOST__` and the window's `__HOST*` globals the page really has, with the
// same kind, and the other way round; and the bundle's `HostEventName` holds
// the host's own event names. The declared names come from the TypeScript
// compiler (tests/page_api/declared_names.js), the page's from a walk of the
// live objects (tests/page_api/bundle_names.js).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/host_event_names.hpp"
#include "e2e/support/bridge_page_fixture.hpp"

namespace zelvor::e2e {
namespace {

const std::string kPageApi = std::string(ZELVOR_SOURCE_DIR) + "/tests/page_api";

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each name one side has and the other lacks, or has as another kind.
std::vector<std::string> differences(const Json& declared, const Json& real, const std::string& where) {
  std::vector<std::string> found;
  for (const auto& [name, kind] : declared.items()) {
    if (!real.contains(name)) {
      found.push_back(where + ": declared, but the bundle lacks it: " + name + " (" + kind.get<std::string>() + ")");
    } else if (real[name] != kind) {
      found.push_back(where + ": " + name + " is declared a " + kind.get<std::string>() + " but the bundle has a " +
                      real[name].get<std::string>());
    }
  }
  for (const auto& [name, kind] : real.items()) {
    if (!declared.contains(name))
      found.push_back(where + ": the bundle has it, but the declarations lack it: " + name + " (" +
                      kind.get<std::string>() + ")");
  }
  return found;
}

TEST_F(BridgePageTest, TheDeclaredNamesAreTheBundlesNamesBothWays) {
  const std::string typescript = std::string(ZELVOR_NODE_TOOLS) + "/node_modules/typescript";
  ASSERT_TRUE(std::filesystem::exists(typescript + "/package.json"))
      << "TypeScript is missing from " << ZELVOR_NODE_TOOLS << ": run bash scripts/setup-deps.sh test";
  int status = -1;
  const std::string listed = runTool({"node", kPageApi + "/declared_names.js", typescript,
                                      std::string(ZELVOR_SOURCE_DIR) + "/bridge/types/host-page-api.d.ts"},
                                     &status);
  ASSERT_EQ(status, 0) << "the declarations do not compile";
  const Json declared = Json::parse(listed);
  ASSERT_GT(declared["__HOST__"].size(), 100u);

  auto client = startBridgeClient();
  // The client takes one script per line: the walk travels as one string literal.
  const std::string walk = "(" + readText(kPageApi + "/bundle_names.js") + ")";
  const Json outcome = outcomeOf(settle(*client, "(0, eval)(" + jsString(walk) + ")()"));
  ASSERT_EQ(outcome["resolved"], true) << outcome.dump();
  const Json& real = outcome["value"];

  std::vector<std::string> found = differences(declared["__HOST__"], real["__HOST__"], "__HOST__");
  for (std::string& each : differences(declared["globals"], real["globals"], "window")) found.push_back(each);
  std::string report;
  for (const std::string& each : found) report += each + "\n";
  EXPECT_TRUE(found.empty()) << report;

  Json hostEvents = Json::object();
  for (const bridge::HostEventEntry& entry : bridge::kHostEvents)
    hostEvents[std::string(entry.key)] = std::string(entry.name);
  EXPECT_EQ(real["HostEventName"], hostEvents);
}

}  // namespace
}  // namespace zelvor::e2e

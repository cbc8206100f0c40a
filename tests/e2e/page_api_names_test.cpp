// The page API declarations (bridge/types/host-page-api.d.ts) held to the
// real bundle in the real engine: every name the declarations give
// `__HOST__` and the window's `__HOST*` globals the page really has, with the
// same kind, and the other way round; the bundle's `HostEventName` holds the
// host's own event names; and every refusal a comment promises is the one
// the client gives. The declared names come from the TypeScript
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

// What tests/page_api/declared_names.js lists, or a failure.
testing::AssertionResult declaredNames(Json& out) {
  const std::string typescript = std::string(ZELVOR_NODE_TOOLS) + "/node_modules/typescript";
  if (!std::filesystem::exists(typescript + "/package.json"))
    return testing::AssertionFailure() << "TypeScript is missing from " << ZELVOR_NODE_TOOLS
                                       << ": run bash scripts/setup-deps.sh test";
  int status = -1;
  const std::string listed = runTool({"node", kPageApi + "/declared_names.js", typescript,
                                      std::string(ZELVOR_SOURCE_DIR) + "/bridge/types/host-page-api.d.ts"},
                                     &status);
  if (status != 0) return testing::AssertionFailure() << "the declarations do not compile";
  out = Json::parse(listed);
  return testing::AssertionSuccess();
}

// A call of the function in one of tests/page_api/*.js with `arguments` (JSON
// texts); the client takes one script per line, so the function travels as
// one string literal.
std::string callOf(const std::string& script, const std::string& arguments = "") {
  const std::string function = "(" + readText(kPageApi + "/" + script) + ")";
  return "(0, eval)(" + jsString(function) + ")(" + arguments + ")";
}

TEST_F(BridgePageTest, TheDeclaredNamesAreTheBundlesNamesBothWays) {
  Json declared;
  ASSERT_TRUE(declaredNames(declared));
  ASSERT_GT(declared["__HOST__"].size(), 100u);

  auto client = startBridgeClient();
  const Json outcome = outcomeOf(settle(*client, callOf("bundle_names.js")));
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

// Every function whose comment promises a refusal rejects with exactly that
// text. Each is called without arguments, except those whose own page-side
// code needs one before it sends anything; class methods are called on an
// instance made as the bundle makes its windows.
TEST_F(BridgePageTest, EveryPromisedRefusalIsTheClientsRefusal) {
  Json declared;
  ASSERT_TRUE(declaredNames(declared));
  const Json& promised = declared["refusals"];
  ASSERT_GT(promised.size(), 100u);
  const Json position = {{"type", "Physical"}, {"x", 1}, {"y", 1}};
  const Json argsFor = {{"fs.writeTextFile", {"notes.txt", "text"}},
                        {"shell.Child#write", {"data"}},
                        {"http.Client#request", {Json::object()}},
                        {"window.WindowManager#setPosition", {position}},
                        {"window.WebviewWindow#setPosition", {position}},
                        {"window.WindowManager#setCursorPosition", {position}},
                        {"window.WebviewWindow#setCursorPosition", {position}},
                        {"window.WindowManager#setIcon", {"icon.png"}},
                        {"window.WebviewWindow#setIcon", {"icon.png"}}};
  Json paths = Json::array();
  for (const auto& [path, text] : promised.items()) paths.push_back(path);

  auto client = startBridgeClient();
  const Json outcome = outcomeOf(settle(
      *client, callOf("call_functions.js", paths.dump() + ", " + argsFor.dump() + ", [\"main\", {\"skip\": true}]")));
  ASSERT_EQ(outcome["resolved"], true) << outcome.dump();
  for (const auto& [path, text] : promised.items()) EXPECT_EQ(outcome["value"][path], rejected(text)) << path;
}

}  // namespace
}  // namespace zelvor::e2e

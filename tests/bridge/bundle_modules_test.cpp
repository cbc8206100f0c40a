// The modules the injected scripts send calls to are the module table's and
// the absent modules', and no other: a module the bundle starts to call
// without the reference knowing of it, or an absent one that is in fact
// present (or no longer called), fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "bridge/absent_modules.hpp"
#include "bridge/module_table.hpp"

namespace zelvor::bridge {
namespace {

std::set<std::string> modulesCalledBy(const std::string& script, const std::regex& call) {
  std::ifstream in(std::string(ZELVOR_SOURCE_DIR) + "/bridge/scripts/" + script, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  std::set<std::string> found;
  for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) found.insert((*it)[1]);
  return found;
}

TEST(BundleModules, AreTheModuleTablesAndTheAbsentOnesExactly) {
  std::set<std::string> called = modulesCalledBy("api_bundle.js", std::regex(R"(invokeHostApi\('(\w+)')"));
  for (const std::string& each : modulesCalledBy("core.js", std::regex(R"(hostModule\('(\w+)')"))) called.insert(each);

  std::set<std::string> known;
  for (std::string_view name : BuiltInModules::kNames) known.emplace(name);
  for (const AbsentModule& absent : kAbsentModules) {
    EXPECT_FALSE(BuiltInModules::has(absent.name)) << absent.name << " is listed absent but the table has it";
    known.emplace(absent.name);
  }
  EXPECT_EQ(called, known);
}

}  // namespace
}  // namespace zelvor::bridge

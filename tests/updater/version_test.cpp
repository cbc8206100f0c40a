// Whether an offered release is newer than the running version: Semantic
// Versioning precedence, then build metadata as the final tie-breaker.
// node-semver is the reference for the precedence part.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "updater/release.hpp"
#include "updater/support/https_test_server.hpp"

namespace zelvor::updater {
namespace {

struct VersionCase {
  const char* offered;
  const char* current;
  bool newer;
};

constexpr VersionCase kVersionCases[] = {
    {"0.0.1", "0.0.1", false},
    {"0.0.2-beta", "0.0.1", true},
    {"0.0.1-rc.1", "0.0.1", false},
    {"0.0.1", "0.0.2", false},  // never a downgrade
    {"2.0.0", "1.99.99", true},
    {"1.10.0", "1.9.0", true},
    {"1.0.10", "1.0.9", true},
    {"18446744073709551615.0.0", "18446744073709551614.0.0", true},
    {"1.0.0", "1.0.0-rc.1", true},
    {"1.0.0-alpha", "1.0.0-alpha.1", false},
    {"1.0.0-alpha.1", "1.0.0-alpha", true},
    {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},
    {"1.0.0-beta.11", "1.0.0-beta.2", true},
    {"1.0.0-rc.1", "1.0.0-beta.11", true},
    {"1.0.0-1", "1.0.0-a", false},
    {"1.0.0-B", "1.0.0-a", false},  // ASCII: upper case sorts first
    {"1.0.0-100000000000000000000", "1.0.0-99999999999999999999", true},
    {"1.0.0-beta", "1.0.0-alpha.9", true},
    // Build metadata decides only between versions of equal precedence.
    {"0.0.1+7", "0.0.1", true},
    {"0.0.1", "0.0.1+7", false},
    {"1.0.0+2", "1.0.0+1", true},
    {"1.0.0+1", "1.0.0+2", false},
    {"1.0.0+10", "1.0.0+9", true},
    {"1.0.0+01", "1.0.0+1", true},  // equal value: more leading zeros is greater
    {"1.0.0+1", "1.0.0+01", false},
    {"1.0.0+a", "1.0.0+1", true},
    {"1.0.0+1.a", "1.0.0+1", true},
    {"1.0.0+b", "1.0.0+a", true},
    {"1.0.0+B", "1.0.0+a", false},
    {"1.0.0+x", "1.0.0+x", false},
    {"1.0.0-rc.1+build.5", "1.0.0-rc.1+build.4", true},
    {"1.0.0-rc.1+zzz", "1.0.0-rc.2", false},  // precedence first, build only after
    {"1.0.1+1", "1.0.0+2", true},
};

SemVer parsed(const char* text) {
  auto v = SemVer::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(SemVer{});
}

TEST(ReleaseIsNewer, FollowsPrecedenceThenBuildMetadata) {
  for (const auto& c : kVersionCases)
    EXPECT_EQ(releaseIsNewer(parsed(c.offered), parsed(c.current)), c.newer) << c.offered << " vs " << c.current;
}

// node-semver holds numbers as doubles, so digit strings past 2^53 compare
// inexactly there; those rows have no reference.
bool withinNodePrecision(std::string_view version) {
  std::size_t run = 0;
  for (char ch : version) {
    run = (ch >= '0' && ch <= '9') ? run + 1 : 0;
    if (run > 15) return false;
  }
  return true;
}

// Installs node-semver once into the build folder; empty when that is impossible.
std::string nodeSemverModule() {
  namespace fs = std::filesystem;
  const fs::path prefix = fs::path(ZELVOR_BINARY_DIR) / "test-node-semver";
  const fs::path module = prefix / "node_modules" / "semver";
  if (!fs::exists(module / "package.json")) {
    fs::create_directories(prefix);
    auto r = test::runProcess(
        {"npm", "install", "--prefix", prefix.string(), "--no-audit", "--no-fund", "--silent", "semver@7"});
    if (!r || r->exitCode != 0 || !fs::exists(module / "package.json")) return {};
  }
  return module.string();
}

TEST(ReleaseIsNewer, PrecedenceAgreesWithNodeSemver) {
  auto node = test::runProcess({"node", "--version"});
  if (!node || node->exitCode != 0) GTEST_SKIP() << "node is not installed";
  std::string module = nodeSemverModule();
  if (module.empty()) GTEST_SKIP() << "npm could not install semver";

  nlohmann::json pairs = nlohmann::json::array();
  for (const auto& c : kVersionCases) pairs.push_back({c.offered, c.current});
  // For each pair: semver.compare (precedence only, build ignored), or null
  // where node-semver refuses a version (numbers above 2^53).
  const char* script = R"(
    const semver = require(process.argv[1]);
    const out = JSON.parse(process.argv[2]).map(([a, b]) => {
      try { return semver.compare(a, b); } catch (e) { return null; }
    });
    console.log(JSON.stringify(out));)";
  auto r = test::runProcess({"node", "-e", script, module, pairs.dump()});
  ASSERT_TRUE(r && r->exitCode == 0) << "node failed";
  auto reference = nlohmann::json::parse(r->out);
  ASSERT_EQ(reference.size(), std::size(kVersionCases));

  std::size_t compared = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const auto& c = kVersionCases[i];
    if (!withinNodePrecision(c.offered) || !withinNodePrecision(c.current)) continue;
    ASSERT_FALSE(reference[i].is_null()) << "node-semver refused " << c.offered << " or " << c.current;
    auto ours = parsed(c.offered).comparePrecedence(parsed(c.current));
    int expected = reference[i].get<int>();
    EXPECT_EQ(ours < 0 ? -1 : ours > 0 ? 1 : 0, expected) << c.offered << " vs " << c.current;
    // Where precedence decides, the update rule must say what node-semver's gt says.
    if (expected != 0) {
      EXPECT_EQ(c.newer, expected > 0) << c.offered << " vs " << c.current;
    }
    ++compared;
  }
  EXPECT_GE(compared, std::size(kVersionCases) - 2);
}

}  // namespace
}  // namespace zelvor::updater

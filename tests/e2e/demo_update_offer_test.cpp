// The demo's update offer, as the client's own updater code sees it (through
// zelvor-release-check): the release that demo_update.py makes and the demo
// portal serves is newer, carries its notes exactly, and its package verifies
// against the demo key; a client already at that version hears "nothing newer".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/support/e2e_fixture.hpp"

namespace zelvor::e2e {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DemoUpdateOffer, TheReleaseIsNewerAndItsPackageVerifiesAgainstTheDemoKey) {
  TempFolder temp("zelvor-demo-update");
  const std::string updateDir = temp.path() + "/update";
  int status = -1;
  runTool({"python3", std::string(ZELVOR_SOURCE_DIR) + "/scripts/demo-portal/demo_update.py", updateDir}, &status);
  ASSERT_EQ(status, 0) << "demo_update.py failed";
  Portal portal(std::string(ZELVOR_BINARY_DIR) + "/tests/e2e-portal-state", {}, {"--update-dir", updateDir});
  const std::vector<std::string> ca{"--extra-ca-file", portal.caFile()};

  auto check = [&](const std::string& path, int& exitCode) {
    std::vector<std::string> argv{ZELVOR_RELEASE_CHECK, "check", "--endpoint", portal.origin() + path};
    argv.insert(argv.end(), ca.begin(), ca.end());
    return runTool(argv, &exitCode);
  };
  int exitCode = -1;
  const auto offer = nlohmann::json::parse(check("soft/windows/x86_64/0.0.1", exitCode));
  ASSERT_EQ(exitCode, 0);
  const auto release = nlohmann::json::parse(readText(updateDir + "/release.json"));
  EXPECT_EQ(offer["shouldUpdate"], true);
  EXPECT_EQ(offer["version"], "0.0.2");
  EXPECT_EQ(offer["body"], release["notes"]);
  EXPECT_EQ(offer["downloadUrl"], portal.origin() + "updates/zelvor-dealer-0.0.2.zip");

  const std::string signatureFile = temp.path() + "/signature.txt";
  std::ofstream(signatureFile) << offer["signature"].get<std::string>();
  std::string publicKey = runTool({"base64", "-w0", updateDir + "/update-key.pub"});
  while (!publicKey.empty() && publicKey.back() == '\n') publicKey.pop_back();
  std::vector<std::string> verify{ZELVOR_RELEASE_CHECK, "verify",   offer["downloadUrl"].get<std::string>(),
                                  signatureFile,        "--pubkey", publicKey};
  verify.insert(verify.end(), ca.begin(), ca.end());
  EXPECT_EQ(runTool(verify, &exitCode), "OK\n");
  EXPECT_EQ(exitCode, 0);

  EXPECT_EQ(check("soft/linux/aarch64/0.0.2", exitCode), "No updates available\n");
  EXPECT_EQ(exitCode, 1);
}

}  // namespace
}  // namespace zelvor::e2e

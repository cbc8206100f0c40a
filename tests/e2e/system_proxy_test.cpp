// The client behind a proxy: the web view and the updater take the road the
// system names for each URL. A CONNECT proxy on loopback alone knows
// portal.zelvor.test (the portal's certificate covers that name), so whatever
// reaches it there went through the proxy, and a direct connection cannot
// even find the host. The proxy prints a "tunnel HOST:PORT" line per tunnel.
#include <gtest/gtest.h>

#include "e2e/support/e2e_fixture.hpp"
#include "updater/update_platform.hpp"

namespace zelvor::e2e {
namespace {

constexpr char kNoUpdates[] = "No updates available";  // the loopback portal answers 204
constexpr char kUnreachable[] = "Could not fetch a valid release JSON from the remote";

class SystemProxyTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    proxy_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"python3", std::string(ZELVOR_SOURCE_DIR) + "/tests/support/connect_proxy.py",
                                 "--name", "portal.zelvor.test=127.0.0.1"});
    auto port = proxy_->waitForLine("");
    ASSERT_TRUE(port && !port->empty()) << "the test proxy did not start: " << proxy_->stderrText();
    proxyUrl_ = "http://127.0.0.1:" + *port;
    hostPort_ = "portal.zelvor.test:" + std::to_string(portal_->port());
    proxiedOrigin_ = "https://" + hostPort_ + "/";
  }

  // The client with the portal (and its update endpoint) at `origin`.
  std::unique_ptr<ChildProcess> startClientAt(const std::string& origin, std::map<std::string, std::string> env) {
    return startClient({"--origin", origin}, std::move(env));
  }

  // Asks the client's updater for a check and returns its answer.
  static std::string check(ChildProcess& client) { return ask(client, "check", "check ").substr(6); }

  // zelvor-release-check against `origin`'s update endpoint; stdout holds its answer.
  std::unique_ptr<ChildProcess> releaseCheck(const std::string& origin, std::map<std::string, std::string> env) {
    auto tool = std::make_unique<ChildProcess>(
        std::vector<std::string>{ZELVOR_RELEASE_CHECK, "check", "--endpoint", endpoint(origin), "--extra-ca-file",
                                 portal_->caFile(), "--verbose"},
        std::move(env));
    EXPECT_EQ(tool->waitForExit(), 1) << "an up-to-date answer or a failure exits 1";
    return tool;
  }
  static std::string endpoint(const std::string& origin) { return origin + "soft/windows/x86_64/0.0.1"; }

  [[nodiscard]] std::size_t tunnelsToPortal() const { return proxy_->linesStartingWith("tunnel " + hostPort_).size(); }

  std::unique_ptr<ChildProcess> proxy_;
  std::string proxyUrl_;
  std::string hostPort_;
  std::string proxiedOrigin_;
};

TEST_F(SystemProxyTest, ThePortalPageAndTheUpdateCheckBothGoThroughTheProxy) {
  auto client = startClientAt(proxiedOrigin_, {{"https_proxy", proxyUrl_}});
  ASSERT_TRUE(client->waitForLine("message " + proxiedOrigin_ + "dealer/\tloaded")) << client->stderrText();
  ASSERT_TRUE(proxy_->waitForLine("tunnel " + hostPort_)) << "the page came through the proxy";

  // The updater's check from the same process, then from the release-check tool.
  const std::size_t pageTunnels = tunnelsToPortal();
  EXPECT_EQ(check(*client), kNoUpdates);
  // The client asks for the platform it was built for.
  const auto own = updater::UpdatePlatform::ofThisBuild();
  EXPECT_TRUE(portal_->process().waitForLine("update-check /soft/" + std::string(own.target) + "/" +
                                             std::string(own.arch) + "/"));
  EXPECT_GT(tunnelsToPortal(), pageTunnels);

  const std::size_t clientTunnels = tunnelsToPortal();
  auto tool = releaseCheck(proxiedOrigin_, {{"https_proxy", proxyUrl_}});
  EXPECT_EQ(tool->lines(), std::vector<std::string>{kNoUpdates});
  EXPECT_TRUE(tool->waitForStderr("GET " + endpoint(proxiedOrigin_) + ": through proxy " + proxyUrl_ + "\n"))
      << tool->stderrText();
  EXPECT_GT(tunnelsToPortal(), clientTunnels);
}

TEST_F(SystemProxyTest, ANoProxyHostGoesDirectAndFailsAsAnUnreachableServer) {
  const std::map<std::string, std::string> env{{"https_proxy", proxyUrl_}, {"no_proxy", "portal.zelvor.test"}};
  auto client = startClientAt(proxiedOrigin_, env);
  ASSERT_FALSE(windowId(*client).empty()) << client->stderrText();
  EXPECT_EQ(check(*client), kUnreachable);

  auto tool = releaseCheck(proxiedOrigin_, env);
  EXPECT_EQ(tool->lines(), std::vector<std::string>{kUnreachable});
  EXPECT_TRUE(tool->waitForStderr("GET " + endpoint(proxiedOrigin_) + ": direct, failed: ")) << tool->stderrText();

  EXPECT_EQ(proxy_->linesStartingWith("tunnel ").size(), 0u) << "nothing went through the proxy";
  EXPECT_TRUE(portal_->process().linesStartingWith("update-check ").empty());
}

TEST_F(SystemProxyTest, AStoppedProxyFailsTheCheckAndNothingGoesAroundIt) {
  proxy_.reset();  // its port now refuses connections
  // The portal's own loopback origin: a direct connection would reach it.
  const std::map<std::string, std::string> env{{"https_proxy", proxyUrl_}};
  auto client = startClientAt(portal_->origin(), env);
  ASSERT_FALSE(windowId(*client).empty()) << client->stderrText();
  EXPECT_EQ(check(*client), kUnreachable);

  auto tool = releaseCheck(portal_->origin(), env);
  EXPECT_EQ(tool->lines(), std::vector<std::string>{kUnreachable});
  EXPECT_TRUE(tool->waitForStderr("GET " + endpoint(portal_->origin()) + ": through proxy " + proxyUrl_ + ", failed: "))
      << tool->stderrText();
  EXPECT_TRUE(portal_->process().linesStartingWith("update-check ").empty()) << "the update server saw a request";
}

}  // namespace
}  // namespace zelvor::e2e

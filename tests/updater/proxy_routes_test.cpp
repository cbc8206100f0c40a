// The updater's HTTP client behind a proxy: the routes the system names are
// tried in order, a direct connection only where one is named, every redirect
// hop asks again, certificates are checked through the tunnel, and libcurl's
// own reading of the proxy variables never takes another road. The proxy is a
// real CONNECT proxy on loopback that alone knows kProxyOnlyHost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "updater/http_client.hpp"
#include "updater/support/connect_proxy.hpp"
#include "updater/support/https_test_server.hpp"

namespace zelvor::updater {
namespace {

using test::ConnectProxy;
using test::HttpsTestServer;
using test::kProxyOnlyHost;
using test::TempDir;
using test::TestCertificates;

// Answers by host, and remembers every URL it was asked about.
class RoutesByHost final : public ProxyResolver {
 public:
  explicit RoutesByHost(std::map<std::string, Result<std::vector<std::string>>> routes) : routes_(std::move(routes)) {}

  [[nodiscard]] Result<std::vector<std::string>> routesFor(const std::string& url) const override {
    std::lock_guard lock(mutex_);
    asked_.push_back(url);
    return routes_.at(Url::parse(url).value().host());
  }
  [[nodiscard]] std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::map<std::string, Result<std::vector<std::string>>> routes_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> asked_;
};

// Sets an environment variable for one test and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct Fetched {
  std::expected<long, HttpFailure> status;
  std::string body;
  std::vector<HttpAttempt> attempts;
};

class ProxyRoutes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<TempDir>();
    root_->write("hello.txt", "hello");
    server_ = HttpsTestServer::start(root_->path(), "main");
  }
  static void TearDownTestSuite() {
    server_.reset();
    root_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(server_) << "the HTTPS test server did not start";
    proxy_ = ConnectProxy::start();
    ASSERT_TRUE(proxy_) << "the test proxy did not start";
  }

  // "https://HOST:PORT/PATH" on the test server.
  static std::string at(const std::string& host, const std::string& path) {
    return "https://" + host + ":" + std::to_string(server_->port()) + path;
  }
  [[nodiscard]] std::string tunnelToServer() const {
    return std::string(kProxyOnlyHost) + ":" + std::to_string(server_->port());
  }
  static std::string refusingProxy() { return "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()); }

  static Fetched fetch(const std::string& url, std::shared_ptr<const ProxyResolver> routes,
                       const std::string& caName = "main") {
    Fetched out;
    HttpClientSettings settings;
    settings.extraCaFile = TestCertificates::shared().caFile(caName);
    settings.proxies = std::move(routes);
    settings.onAttempt = [&out](const HttpAttempt& attempt) { out.attempts.push_back(attempt); };
    auto client = HttpClient::create(settings);
    EXPECT_TRUE(client.has_value());
    auto head = client->get(
        Url::parse(url).value(), {}, HttpClient::kNoBodyLimit, [](const HttpResponseHead&) { return true; },
        [&out](std::string_view piece) { out.body.append(piece); });
    out.status = head ? std::expected<long, HttpFailure>(head->status) : std::unexpected(head.error());
    return out;
  }

  // Requests the test server has seen for `path`.
  static std::size_t served(const std::string& path) { return server_->requestsUnder(path).size(); }

  static inline std::unique_ptr<TempDir> root_;
  static inline std::unique_ptr<HttpsTestServer> server_;
  std::unique_ptr<ConnectProxy> proxy_;
};

TEST_F(ProxyRoutes, TheTunnelCarriesTheRequestAndCertificatesAreCheckedThroughIt) {
  auto viaProxy = std::make_shared<RoutesByHost>(
      std::map<std::string, Result<std::vector<std::string>>>{{kProxyOnlyHost, std::vector{proxy_->url()}}});
  auto fetched = fetch(at(kProxyOnlyHost, "/hello.txt"), viaProxy);
  ASSERT_TRUE(fetched.status.has_value()) << fetched.status.error().description;
  EXPECT_EQ(*fetched.status, 200);
  EXPECT_EQ(fetched.body, "hello");
  EXPECT_EQ(proxy_->tunnels(), std::vector{tunnelToServer()});
  ASSERT_EQ(fetched.attempts.size(), 1u);
  EXPECT_EQ(fetched.attempts[0].route, proxy_->url());
  EXPECT_FALSE(fetched.attempts[0].failure.has_value());

  // The proxy only sees a tunnel: the server's certificate must still be one we trust.
  auto untrusted = fetch(at(kProxyOnlyHost, "/hello.txt"), viaProxy, "other");
  ASSERT_FALSE(untrusted.status.has_value());
  EXPECT_EQ(untrusted.status.error().stage, HttpFailure::Stage::NoResponse);

  // Going around the proxy cannot even find the host.
  auto direct = std::make_shared<RoutesByHost>(std::map<std::string, Result<std::vector<std::string>>>{
      {kProxyOnlyHost, std::vector<std::string>{std::string(kDirectRoute)}}});
  auto around = fetch(at(kProxyOnlyHost, "/hello.txt"), direct);
  ASSERT_FALSE(around.status.has_value());
  EXPECT_EQ(around.status.error().stage, HttpFailure::Stage::NoResponse);
  EXPECT_EQ(proxy_->tunnels().size(), 2u) << "the trusted and the untrusted request, nothing for the direct one";
}

TEST_F(ProxyRoutes, RoutesAreTriedInOrderAndNoneIsSkippedToGoDirect) {
  auto demanding = ConnectProxy::start(ConnectProxy::Mode::DemandCredentials);
  ASSERT_TRUE(demanding);
  struct Case {
    const char* name;
    Result<std::vector<std::string>> routes;
    bool reaches;          // the request gets a response
    std::size_t attempts;  // connection attempts made
  };
  const std::string refusing = refusingProxy();
  const std::vector<Case> cases = {
      {"refusing then working proxy", std::vector{refusing, proxy_->url()}, true, 2},
      {"refusing proxy, then direct as named", std::vector{refusing, std::string(kDirectRoute)}, true, 2},
      {"refusing proxy only", std::vector{refusing}, false, 1},
      {"proxy asking for credentials", std::vector{demanding->url()}, false, 1},
      {"unsupported proxy kind", std::vector<std::string>{"ftp://127.0.0.1:21"}, false, 1},
      {"the system cannot say", fail("no proxy configuration"), false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/hello.txt?" + std::to_string(&c - cases.data());
    // 127.0.0.1 is reachable directly: only the answer decides whether a connection goes around the proxy.
    auto fetched = fetch(at("127.0.0.1", path),
                         std::make_shared<RoutesByHost>(
                             std::map<std::string, Result<std::vector<std::string>>>{{"127.0.0.1", c.routes}}));
    EXPECT_EQ(fetched.status.has_value(), c.reaches);
    EXPECT_EQ(fetched.attempts.size(), c.attempts);
    EXPECT_EQ(served(path), c.reaches ? 1u : 0u);
    if (!c.reaches) {
      // Exactly what an unreachable server gives: no response, under the request's URL.
      EXPECT_EQ(fetched.status.error().stage, HttpFailure::Stage::NoResponse);
      EXPECT_TRUE(fetched.status.error().description.starts_with("error sending request for url (" +
                                                                 at("127.0.0.1", path) + "): "))
          << fetched.status.error().description;
    }
  }
  EXPECT_TRUE(demanding->tunnels().empty());
}

TEST_F(ProxyRoutes, EachRedirectHopAsksForItsOwnRoute) {
  auto routes = std::make_shared<RoutesByHost>(std::map<std::string, Result<std::vector<std::string>>>{
      {"127.0.0.1", std::vector<std::string>{std::string(kDirectRoute)}},
      {kProxyOnlyHost, std::vector{proxy_->url()}}});
  const std::string start = at("127.0.0.1", "/redirect-to/" + at(kProxyOnlyHost, "/hello.txt"));
  auto fetched = fetch(start, routes);
  ASSERT_TRUE(fetched.status.has_value()) << fetched.status.error().description;
  EXPECT_EQ(*fetched.status, 200);
  EXPECT_EQ(fetched.body, "hello");
  EXPECT_EQ(routes->asked(), (std::vector<std::string>{start, at(kProxyOnlyHost, "/hello.txt")}));
  EXPECT_EQ(proxy_->tunnels(), std::vector{tunnelToServer()});
}

TEST_F(ProxyRoutes, TheProxyVariablesCannotOverruleTheAnswer) {
  // libcurl reads these itself unless told otherwise.
  const std::string refusing = refusingProxy();
  {
    ScopedEnv https("https_proxy", refusing);
    ScopedEnv all("all_proxy", refusing);
    auto direct = std::make_shared<RoutesByHost>(std::map<std::string, Result<std::vector<std::string>>>{
        {"127.0.0.1", std::vector<std::string>{std::string(kDirectRoute)}}});
    auto fetched = fetch(at("127.0.0.1", "/hello.txt"), direct);
    ASSERT_TRUE(fetched.status.has_value()) << fetched.status.error().description;
    EXPECT_EQ(*fetched.status, 200);
  }
  {
    ScopedEnv noProxy("no_proxy", "*");
    auto viaProxy = std::make_shared<RoutesByHost>(
        std::map<std::string, Result<std::vector<std::string>>>{{kProxyOnlyHost, std::vector{proxy_->url()}}});
    auto fetched = fetch(at(kProxyOnlyHost, "/hello.txt"), viaProxy);
    ASSERT_TRUE(fetched.status.has_value()) << fetched.status.error().description;
    EXPECT_EQ(proxy_->tunnels(), std::vector{tunnelToServer()});
  }
}

TEST(ProxyRouteDisplay, CredentialsNeverShow) {
  EXPECT_EQ(routeForDisplay("http://user:secret@proxy.example:3128"), "http://proxy.example:3128");
  EXPECT_EQ(routeForDisplay("socks5://a@b@proxy:1080/x"), "socks5://proxy:1080/x");
  EXPECT_EQ(routeForDisplay("http://proxy:3128"), "http://proxy:3128");
  EXPECT_EQ(routeForDisplay("direct://"), "direct://");
}

}  // namespace
}  // namespace zelvor::updater

// The updater's HTTP client on its own: whom it trusts, and the response
// header limit. Request headers and encodings are shown by the check and
// download tests. Against the host's servers, so both builds run these (the
// Windows one under Wine, through Schannel).
#include <gtest/gtest.h>

#include <memory>

#include "shell/utf8_path.hpp"
#include "updater/http_client.hpp"
#include "updater/support/host_fixtures.hpp"

namespace zelvor::updater {
namespace {

using test::HostFixtures;

// The servers: "trusted" has a certificate of CA "main", "untrusted-ca" one of CA "other".
constexpr char kMainServer[] = "trusted";
constexpr char kOtherServer[] = "untrusted-ca";

class HttpClientTrust : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    served_ = std::make_unique<test::ServedFolder>(HostFixtures::shared());
    test::writeWholeFile(served_->path() / "hello.txt", "hello");
  }
  static void TearDownTestSuite() { served_.reset(); }

  static std::string caFile(const char* ca) { return HostFixtures::shared().caFile(ca); }

  // Status of GET `route` + the served hello.txt, or the failure's description.
  static std::expected<long, HttpFailure> fetch(const HttpClientSettings& settings, const char* server,
                                                const std::string& route = "", std::string* body = nullptr) {
    auto client = HttpClient::create(settings);
    EXPECT_TRUE(client.has_value());
    const auto url = HostFixtures::shared().url(server, route + served_->urlPath("hello.txt"));
    auto head = client->get(
        Url::parse(url).value(), {}, HttpClient::kNoBodyLimit, [](const HttpResponseHead&) { return true; },
        [body](std::string_view piece) {
          if (body != nullptr) body->append(piece);
        });
    if (!head) return std::unexpected(head.error());
    return head->status;
  }

  static inline std::unique_ptr<test::ServedFolder> served_;
};

TEST_F(HttpClientTrust, UnknownCertificateAuthorityIsRefused) {
  HttpClientSettings settings;
  // With no CA named, Wine's Schannel checks no certificate at all (Windows
  // would check against its store), so this part is left to other systems.
  if (!test::runningUnderWine()) {
    auto refused = fetch(settings, kMainServer);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().stage, HttpFailure::Stage::NoResponse);
  }

  settings.extraCaFile = caFile("main");
  std::string body;
  auto trusted = fetch(settings, kMainServer, "", &body);
  ASSERT_TRUE(trusted.has_value()) << trusted.error().description;
  EXPECT_EQ(*trusted, 200);
  EXPECT_EQ(body, "hello");
  // Trusting one extra CA does not open the door to any other (the CA is
  // named, so Wine's Schannel checks this too).
  EXPECT_FALSE(fetch(settings, kOtherServer).has_value());
}

TEST_F(HttpClientTrust, ExtraCaIsAddedToTheSystemStoreNotInsteadOfIt) {
  // Stand in for the system store with the "other" CA; the extra CA must join it.
  HttpClientSettings settings;
  settings.systemCaFile = caFile("other");
  settings.extraCaFile = caFile("main");
  auto viaSystem = fetch(settings, kOtherServer);
  ASSERT_TRUE(viaSystem.has_value()) << viaSystem.error().description;
  EXPECT_EQ(*viaSystem, 200);
  auto viaExtra = fetch(settings, kMainServer);
  ASSERT_TRUE(viaExtra.has_value()) << viaExtra.error().description;
  EXPECT_EQ(*viaExtra, 200);
}

TEST_F(HttpClientTrust, UnreadableExtraCaFailsCreation) {
  HttpClientSettings settings;
  settings.extraCaFile = utf8FromPath(served_->path() / "missing.pem");
  auto client = HttpClient::create(settings);
  ASSERT_FALSE(client.has_value());
  EXPECT_NE(client.error().text.find("missing.pem"), std::string::npos) << client.error().text;
}

TEST_F(HttpClientTrust, AtMostOneHundredResponseHeaders) {
  HttpClientSettings settings;
  settings.extraCaFile = caFile("main");
  // The server adds five of its own (Server, Date, Content-Type, Connection, Content-Length).
  auto hundred = fetch(settings, kMainServer, "/manyheaders/95");
  ASSERT_TRUE(hundred.has_value()) << hundred.error().description;
  EXPECT_EQ(*hundred, 200);
  auto tooMany = fetch(settings, kMainServer, "/manyheaders/96");
  ASSERT_FALSE(tooMany.has_value());
  EXPECT_EQ(tooMany.error().stage, HttpFailure::Stage::NoResponse);
  EXPECT_NE(tooMany.error().description.find("more than 100 response headers"), std::string::npos)
      << tooMany.error().description;
}

TEST_F(HttpClientTrust, OnlyHttpAndHttpsAreFetched) {
  HttpClientSettings settings;
  auto client = HttpClient::create(settings);
  ASSERT_TRUE(client.has_value());
  bool bodySeen = false;
  auto head = client->get(
      Url::parse("file://" + (served_->path() / "hello.txt").generic_string()).value(), {}, HttpClient::kNoBodyLimit,
      [](const HttpResponseHead&) { return true; }, [&bodySeen](std::string_view) { bodySeen = true; });
  ASSERT_FALSE(head.has_value());
  EXPECT_FALSE(bodySeen);
}

}  // namespace
}  // namespace zelvor::updater

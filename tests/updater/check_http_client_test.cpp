// The updater's HTTP client on its own: whom it trusts, and the response
// header limit. Request headers and encodings are shown by the check and
// download tests.
#include <gtest/gtest.h>

#include <memory>

#include "updater/http_client.hpp"
#include "updater/support/https_test_server.hpp"

namespace zelvor::updater {
namespace {

using test::HttpsTestServer;
using test::TempDir;
using test::TestCertificates;

class HttpClientTrust : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<TempDir>();
    root_->write("hello.txt", "hello");
    mainServer_ = HttpsTestServer::start(root_->path(), "main");
    otherServer_ = HttpsTestServer::start(root_->path(), "other");
  }
  static void TearDownTestSuite() {
    mainServer_.reset();
    otherServer_.reset();
    root_.reset();
  }
  void SetUp() override { ASSERT_TRUE(mainServer_ && otherServer_) << "the HTTPS test servers did not start"; }

  // Status of GET path, or the failure's description.
  static std::expected<long, HttpFailure> fetch(const HttpClientSettings& settings, const HttpsTestServer& server,
                                                const std::string& path, std::string* body = nullptr) {
    auto client = HttpClient::create(settings);
    EXPECT_TRUE(client.has_value());
    auto head = client->get(
        Url::parse(server.url(path)).value(), {}, [](const HttpResponseHead&) { return true; },
        [body](std::string_view piece) {
          if (body != nullptr) body->append(piece);
        });
    if (!head) return std::unexpected(head.error());
    return head->status;
  }

  static inline std::unique_ptr<TempDir> root_;
  static inline std::unique_ptr<HttpsTestServer> mainServer_;
  static inline std::unique_ptr<HttpsTestServer> otherServer_;
};

TEST_F(HttpClientTrust, UnknownCertificateAuthorityIsRefused) {
  HttpClientSettings settings;
  auto refused = fetch(settings, *mainServer_, "/hello.txt");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().stage, HttpFailure::Stage::NoResponse);

  settings.extraCaFile = TestCertificates::shared().caFile("main");
  std::string body;
  auto trusted = fetch(settings, *mainServer_, "/hello.txt", &body);
  ASSERT_TRUE(trusted.has_value()) << trusted.error().description;
  EXPECT_EQ(*trusted, 200);
  EXPECT_EQ(body, "hello");
  // Trusting one extra CA does not open the door to any other.
  EXPECT_FALSE(fetch(settings, *otherServer_, "/hello.txt").has_value());
}

TEST_F(HttpClientTrust, ExtraCaIsAddedToTheSystemStoreNotInsteadOfIt) {
  // Stand in for the system store with the "other" CA; the extra CA must join it.
  HttpClientSettings settings;
  settings.systemCaFile = TestCertificates::shared().caFile("other");
  settings.extraCaFile = TestCertificates::shared().caFile("main");
  auto viaSystem = fetch(settings, *otherServer_, "/hello.txt");
  ASSERT_TRUE(viaSystem.has_value()) << viaSystem.error().description;
  EXPECT_EQ(*viaSystem, 200);
  auto viaExtra = fetch(settings, *mainServer_, "/hello.txt");
  ASSERT_TRUE(viaExtra.has_value()) << viaExtra.error().description;
  EXPECT_EQ(*viaExtra, 200);
}

TEST_F(HttpClientTrust, UnreadableExtraCaFailsCreation) {
  HttpClientSettings settings;
  settings.extraCaFile = (root_->path() / "missing.pem").string();
  auto client = HttpClient::create(settings);
  ASSERT_FALSE(client.has_value());
  EXPECT_NE(client.error().text.find("missing.pem"), std::string::npos) << client.error().text;
}

TEST_F(HttpClientTrust, AtMostOneHundredResponseHeaders) {
  HttpClientSettings settings;
  settings.extraCaFile = TestCertificates::shared().caFile("main");
  // The server adds five of its own (Server, Date, Content-Type, Connection, Content-Length).
  auto hundred = fetch(settings, *mainServer_, "/manyheaders/95/hello.txt");
  ASSERT_TRUE(hundred.has_value()) << hundred.error().description;
  EXPECT_EQ(*hundred, 200);
  auto tooMany = fetch(settings, *mainServer_, "/manyheaders/96/hello.txt");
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
      Url::parse("file://" + (root_->path() / "hello.txt").string()).value(), {},
      [](const HttpResponseHead&) { return true; }, [&bodySeen](std::string_view) { bodySeen = true; });
  ASSERT_FALSE(head.has_value());
  EXPECT_FALSE(bodySeen);
}

}  // namespace
}  // namespace zelvor::updater

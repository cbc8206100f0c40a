// Downloading the update package: request headers, progress notifications,
// the status text of a refused download, and body read failures.
#include "updater/download.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "updater/support/https_test_server.hpp"

namespace zelvor::updater {
namespace {

using test::HttpsTestServer;
using test::TempDir;
using test::TestCertificates;

TEST(DownloadStatusText, StandardPhraseOrUnknown) {
  const std::pair<long, const char*> cases[] = {
      {404, "404 Not Found"},
      {599, "599 <unknown status code>"},
      {500, "500 Internal Server Error"},
      {418, "418 I'm a teapot"},
      {302, "302 Found"},
      {199, "199 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(statusText(status), text);
  auto e = networkStatusError(404);
  EXPECT_EQ(e.kind, UpdateErrorKind::Network);
  EXPECT_EQ(e.text, "Network error: Download request failed with status: 404 Not Found");
}

TEST(DownloadContentLength, OnlyAnUnsignedDecimalIsATotal) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"204923", 204923},
      {"000123", 123},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"1 2", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto& [value, total] : cases) EXPECT_EQ(parseContentLength(value), total) << value;
}

class DownloadAgainstServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<TempDir>();
    // Not a multiple of the read size, so the last piece is a short one.
    std::mt19937 random(7);
    package_.resize(200 * 1024 + 123);
    for (auto& c : package_) c = static_cast<char>(random() & 0xff);
    root_->write("package.zip", package_);
    server_ = HttpsTestServer::start(root_->path());
  }
  static void TearDownTestSuite() {
    server_.reset();
    root_.reset();
  }
  void SetUp() override { ASSERT_NE(server_, nullptr) << "the HTTPS test server did not start"; }

  struct Outcome {
    UpdateResult<std::string> result;
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
    int downloadedCalls = 0;
    bool chunkAfterDownloaded = false;
  };

  static Outcome download(const std::string& url, std::vector<HttpHeader> headers = {}) {
    AvailableUpdate update;
    update.downloadUrl = Url::parse(url).value();
    update.headers = std::move(headers);
    HttpClientSettings client;
    client.extraCaFile = TestCertificates::shared().caFile("main");
    Outcome o{std::string{}, {}, 0, false};
    o.result = downloadPackage(
        update,
        [&o](std::size_t length, std::optional<std::uint64_t> total) {
          if (o.downloadedCalls > 0) o.chunkAfterDownloaded = true;
          o.chunks.emplace_back(length, total);
        },
        [&o] { ++o.downloadedCalls; }, client);
    return o;
  }

  static void expectWholePackage(const Outcome& o, std::optional<std::uint64_t> announced) {
    ASSERT_TRUE(o.result.has_value()) << o.result.error().text;
    EXPECT_EQ(*o.result, package_);
    std::size_t sum = 0;
    for (const auto& [length, total] : o.chunks) {
      EXPECT_GT(length, 0u);
      EXPECT_LE(length, 16384u);
      EXPECT_EQ(total, announced);
      sum += length;
    }
    EXPECT_EQ(sum, package_.size());
    EXPECT_EQ(o.downloadedCalls, 1);
    EXPECT_FALSE(o.chunkAfterDownloaded);
  }

  static inline std::string package_;
  static inline std::unique_ptr<TempDir> root_;
  static inline std::unique_ptr<HttpsTestServer> server_;
};

TEST_F(DownloadAgainstServer, ChunksAddUpToThePackage) {
  auto o = download(server_->url("/package.zip?plain"));
  expectWholePackage(o, package_.size());
  EXPECT_GE(o.chunks.size(), package_.size() / 16384);

  auto requests = server_->requestsUnder("/package.zip?plain");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "application/octet-stream");
  EXPECT_EQ(requests[0].header("User-Agent"), "host/updater");
  EXPECT_EQ(requests[0].header("Connection"), "close");
}

TEST_F(DownloadAgainstServer, NoContentLengthMeansNoTotal) {
  expectWholePackage(download(server_->url("/nolength/package.zip")), std::nullopt);
}

TEST_F(DownloadAgainstServer, EncodedAndRedirectedDownloads) {
  // The announced total is the encoded length; progress counts decoded bytes.
  auto gz = download(server_->url("/gzip/package.zip"));
  ASSERT_TRUE(gz.result.has_value()) << gz.result.error().text;
  EXPECT_EQ(*gz.result, package_);
  expectWholePackage(download(server_->url("/redirect/5/package.zip")), package_.size());
}

TEST_F(DownloadAgainstServer, CheckHeadersKeptButAcceptAndUserAgentAreTheDownloads) {
  auto o = download(server_->url("/package.zip?headers"),
                    {{"X-Dealer", "42"}, {"User-Agent", "other"}, {"accept", "text/html"}});
  ASSERT_TRUE(o.result.has_value()) << o.result.error().text;
  auto requests = server_->requestsUnder("/package.zip?headers");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("X-Dealer"), "42");
  EXPECT_EQ(requests[0].header("Accept"), "application/octet-stream");
  EXPECT_EQ(requests[0].header("User-Agent"), "host/updater");
}

TEST_F(DownloadAgainstServer, RefusedDownloadNamesTheStatus) {
  const std::pair<const char*, const char*> cases[] = {
      {"/status/404", "Network error: Download request failed with status: 404 Not Found"},
      {"/status/599", "Network error: Download request failed with status: 599 <unknown status code>"},
      {"/missing.zip", "Network error: Download request failed with status: 404 Not Found"},
      {"/status/204", nullptr},  // any 2xx is a download, even an empty one
  };
  for (const auto& [path, text] : cases) {
    auto o = download(server_->url(path));
    if (text == nullptr) {
      ASSERT_TRUE(o.result.has_value()) << path << ": " << o.result.error().text;
      EXPECT_TRUE(o.result->empty());
      EXPECT_EQ(o.downloadedCalls, 1);
      continue;
    }
    ASSERT_FALSE(o.result.has_value()) << path;
    EXPECT_EQ(o.result.error().kind, UpdateErrorKind::Network) << path;
    EXPECT_EQ(o.result.error().text, text);
    EXPECT_TRUE(o.chunks.empty()) << path;
    EXPECT_EQ(o.downloadedCalls, 0) << path;
  }
}

TEST_F(DownloadAgainstServer, TransportFailures) {
  // No response at all: the HTTP layer's description under the Host API prefix.
  auto unreachable = download("https://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/package.zip");
  ASSERT_FALSE(unreachable.result.has_value());
  EXPECT_EQ(unreachable.result.error().kind, UpdateErrorKind::HostApi);
  EXPECT_TRUE(unreachable.result.error().text.starts_with("Host API error: ")) << unreachable.result.error().text;

  auto tooManyRedirects = download(server_->url("/redirect/6/package.zip"));
  ASSERT_FALSE(tooManyRedirects.result.has_value());
  EXPECT_EQ(tooManyRedirects.result.error().kind, UpdateErrorKind::HostApi);

  // The connection ends before the announced length: a read error, and no "downloaded".
  auto truncated = download(server_->url("/truncated/package.zip"));
  ASSERT_FALSE(truncated.result.has_value());
  EXPECT_EQ(truncated.result.error().kind, UpdateErrorKind::Io);
  EXPECT_TRUE(truncated.result.error().text.starts_with("`")) << truncated.result.error().text;
  EXPECT_TRUE(truncated.result.error().text.ends_with("`")) << truncated.result.error().text;
  EXPECT_EQ(truncated.downloadedCalls, 0);

  // libcurl refuses a Content-Length that is not a number before any body arrives.
  auto badLength = download(server_->url("/badlength/package.zip"));
  ASSERT_FALSE(badLength.result.has_value());
  EXPECT_EQ(badLength.result.error().kind, UpdateErrorKind::HostApi);
  EXPECT_TRUE(badLength.chunks.empty());
}

}  // namespace
}  // namespace zelvor::updater

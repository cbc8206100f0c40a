// Downloading the update package: request headers, progress notifications,
// the status text of a refused download, body read failures and packages too
// large to take, from the host's loopback server. Runs in both builds; under Wine through Schannel,
// with the CA named as every request here names it.
#include "updater/download.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "updater/support/host_fixtures.hpp"

namespace zelvor::updater {
namespace {

using test::HostFixtures;
using test::ServedFolder;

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
    served_ = std::make_unique<ServedFolder>(HostFixtures::shared());
    // Not a multiple of the read size, so the last piece is a short one.
    std::mt19937 random(7);
    package_.resize(200 * 1024 + 123);
    for (auto& c : package_) c = static_cast<char>(random() & 0xff);
    test::writeWholeFile(served_->path() / "package.zip", package_);
  }
  static void TearDownTestSuite() { served_.reset(); }

  // The server's address for a route; `route` goes before the served folder
  // ("/gzip" gives "/gzip/served-.../package.zip"), `query` after the name.
  static std::string url(const std::string& route, const std::string& name = "package.zip",
                         const std::string& query = "") {
    return HostFixtures::shared().url("trusted", route + served_->urlPath(name) + query);
  }
  static std::vector<test::RecordedRequest> requestsFor(const std::string& name, const std::string& query) {
    return HostFixtures::shared().requestsUnder(served_->urlPath(name) + query);
  }

  struct Outcome {
    UpdateResult<std::string> result;
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
    int downloadedCalls = 0;
    bool chunkAfterDownloaded = false;
  };

  static Outcome download(const std::string& url, std::vector<HttpHeader> headers = {},
                          std::uint64_t maxPackageBytes = UpdaterSettings{}.maxPackageBytes) {
    AvailableUpdate update;
    update.downloadUrl = Url::parse(url).value();
    update.headers = std::move(headers);
    HttpClientSettings client;
    client.extraCaFile = HostFixtures::shared().caFile("main");
    // A server that announces a body and sends none fails a download that waits for it soon.
    client.readTimeoutSeconds = 10;
    Outcome o{std::string{}, {}, 0, false};
    o.result = downloadPackage(
        update,
        [&o](std::size_t length, std::optional<std::uint64_t> total) {
          if (o.downloadedCalls > 0) o.chunkAfterDownloaded = true;
          o.chunks.emplace_back(length, total);
        },
        [&o] { ++o.downloadedCalls; }, client, maxPackageBytes);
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
  static inline std::unique_ptr<ServedFolder> served_;
};

TEST_F(DownloadAgainstServer, ChunksAddUpToThePackage) {
  auto o = download(url("", "package.zip", "?plain"));
  expectWholePackage(o, package_.size());
  EXPECT_GE(o.chunks.size(), package_.size() / 16384);

  auto requests = requestsFor("package.zip", "?plain");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "application/octet-stream");
  EXPECT_EQ(requests[0].header("User-Agent"), "host/updater");
  EXPECT_EQ(requests[0].header("Connection"), "close");
}

TEST_F(DownloadAgainstServer, NoContentLengthMeansNoTotal) {
  expectWholePackage(download(url("/chunked")), std::nullopt);
  // A body ended by closing the connection: Wine's Schannel reports the
  // close as a failed read ("Failure when receiving data from the peer"), so
  // that form is checked outside Wine only.
  if (!test::runningUnderWine()) expectWholePackage(download(url("/nolength")), std::nullopt);
}

TEST_F(DownloadAgainstServer, EncodedAndRedirectedDownloads) {
  // The announced total is the encoded length; progress counts decoded bytes.
  auto gz = download(url("/gzip"));
  ASSERT_TRUE(gz.result.has_value()) << gz.result.error().text;
  EXPECT_EQ(*gz.result, package_);
  expectWholePackage(download(url("/redirect/5")), package_.size());
}

TEST_F(DownloadAgainstServer, CheckHeadersKeptButAcceptAndUserAgentAreTheDownloads) {
  auto o = download(url("", "package.zip", "?headers"),
                    {{"X-Dealer", "42"}, {"User-Agent", "other"}, {"accept", "text/html"}});
  ASSERT_TRUE(o.result.has_value()) << o.result.error().text;
  auto requests = requestsFor("package.zip", "?headers");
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
    auto o = download(HostFixtures::shared().url("trusted", path));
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
  auto unreachable =
      download("https://localhost:" + std::to_string(HostFixtures::shared().closedPort("trusted")) + "/package.zip");
  ASSERT_FALSE(unreachable.result.has_value());
  EXPECT_EQ(unreachable.result.error().kind, UpdateErrorKind::HostApi);
  EXPECT_TRUE(unreachable.result.error().text.starts_with("Host API error: ")) << unreachable.result.error().text;

  auto tooManyRedirects = download(url("/redirect/6"));
  ASSERT_FALSE(tooManyRedirects.result.has_value());
  EXPECT_EQ(tooManyRedirects.result.error().kind, UpdateErrorKind::HostApi);

  // The connection ends before the announced length: a read error, and no "downloaded".
  auto truncated = download(url("/truncated"));
  ASSERT_FALSE(truncated.result.has_value());
  EXPECT_EQ(truncated.result.error().kind, UpdateErrorKind::Io);
  EXPECT_TRUE(truncated.result.error().text.starts_with("`")) << truncated.result.error().text;
  EXPECT_TRUE(truncated.result.error().text.ends_with("`")) << truncated.result.error().text;
  EXPECT_EQ(truncated.downloadedCalls, 0);

  // libcurl refuses a Content-Length that is not a number before any body arrives.
  auto badLength = download(url("/badlength"));
  ASSERT_FALSE(badLength.result.has_value());
  EXPECT_EQ(badLength.result.error().kind, UpdateErrorKind::HostApi);
  EXPECT_TRUE(badLength.chunks.empty());
}

// No package may fill the memory: one that announces more than the limit is
// refused before a byte of it is read, one that grows past it (encoded to
// decode to far more, or never ending) as soon as it does.
TEST_F(DownloadAgainstServer, APackageLargerThanTheLimitIsRefused) {
  const std::uint64_t size = package_.size();
  struct Row {
    const char* name;
    std::string url;
    std::uint64_t limit;
    const char* error;  // nullptr: the whole package arrives
  };
  const Row rows[] = {
      {"exactly-the-limit", url(""), size, nullptr},
      {"exactly-the-limit-unannounced", url("/chunked"), size, nullptr},
      {"announced-one-byte-more", url(""), size - 1, "Host API error: the answer is larger than 204922 bytes"},
      {"counted-one-byte-more", url("/chunked"), size - 1, "Host API error: the answer is larger than 204922 bytes"},
      {"gzip-bomb", HostFixtures::shared().url("trusted", "/bomb/gzip/256"), std::uint64_t{1} << 20,
       "Host API error: the answer is larger than 1 MiB"},
      {"endless", HostFixtures::shared().url("trusted", "/endless"), std::uint64_t{1} << 20,
       "Host API error: the answer is larger than 1 MiB"},
      {"announced-past-the-build-limit", HostFixtures::shared().url("trusted", "/announce/1073741825"),
       UpdaterSettings{}.maxPackageBytes, "Host API error: the answer is larger than 1 GiB"},
      {"announced-past-64-bits", HostFixtures::shared().url("trusted", "/announce/99999999999999999999"),
       UpdaterSettings{}.maxPackageBytes, "Host API error: the answer is larger than 1 GiB"},
  };
  ASSERT_EQ(size, 204923u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto o = download(row.url, {}, row.limit);
    if (row.error == nullptr) {
      ASSERT_TRUE(o.result.has_value()) << o.result.error().text;
      EXPECT_EQ(*o.result, package_);
      continue;
    }
    ASSERT_FALSE(o.result.has_value());
    EXPECT_EQ(o.result.error().kind, UpdateErrorKind::HostApi);
    EXPECT_EQ(o.result.error().text, row.error);
    EXPECT_EQ(o.downloadedCalls, 0);
    std::uint64_t delivered = 0;
    for (const auto& chunk : o.chunks) delivered += chunk.first;
    EXPECT_LE(delivered, row.limit);
    if (std::string_view(row.name).starts_with("announced")) {
      EXPECT_TRUE(o.chunks.empty());
    }
  }
}

}  // namespace
}  // namespace zelvor::updater

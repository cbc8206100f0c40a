// Verification with the package hashed while it downloads: the digest fed
// piece by piece must decide exactly as the whole-package check does, and the
// download-and-verify step must report what a download followed by
// verifySignature reports, in the same order.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "updater/base64.hpp"
#include "updater/minisign.hpp"
#include "updater/support/https_test_server.hpp"
#include "updater/support/install_fixtures.hpp"
#include "updater/verified_download.hpp"

namespace zelvor::updater {
namespace {

using test::primaryKey;

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// Not a multiple of the read size, so the last piece is a short one.
const std::string& package() {
  static const std::string bytes = randomBytes(100 * 1024 + 77, 11);
  return bytes;
}

std::string flipped(std::string bytes, std::size_t at) {
  bytes[at] ^= 0x01;
  return bytes;
}

class StreamedVerification : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<test::TempDir>();
    root_->write("package.zip", package());
    root_->write("flipped.zip", flipped(package(), package().size() - 1));
    prehashed_ = encodeBase64(primaryKey().sign(root_->path() / "package.zip"));
    legacy_ = encodeBase64(primaryKey().sign(root_->path() / "package.zip", /*legacy=*/true));
    server_ = test::HttpsTestServer::start(root_->path());
  }
  static void TearDownTestSuite() {
    server_.reset();
    root_.reset();
  }

  static inline std::unique_ptr<test::TempDir> root_;
  static inline std::unique_ptr<test::HttpsTestServer> server_;
  static inline std::string prehashed_;
  static inline std::string legacy_;
};

// Pieces of uneven sizes, the way a download delivers them.
PackageDigest::Value digestInPieces(std::string_view bytes) {
  PackageDigest digest;
  const std::size_t sizes[] = {1, 7, 16384, 3000, 16384};
  for (std::size_t i = 0; !bytes.empty(); ++i) {
    const auto n = std::min(bytes.size(), sizes[i % std::size(sizes)]);
    digest.update(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return digest.finish();
}

TEST_F(StreamedVerification, DigestInPiecesDecidesAsTheWholePackageCheck) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"the signed package", package()},
      {"first byte flipped", flipped(package(), 0)},
      {"a middle byte flipped", flipped(package(), package().size() / 2)},
      {"last byte missing", package().substr(0, package().size() - 1)},
      {"one byte more", package() + "x"},
  };
  auto signature = PackageSignature::read(prehashed_, primaryKey().publicKeyBase64);
  ASSERT_TRUE(signature.has_value()) << signature.error().text;
  ASSERT_TRUE(signature->prehashed());
  for (const auto& c : cases) {
    auto whole = verifySignature(c.bytes, prehashed_, primaryKey().publicKeyBase64);
    auto streamed = signature->verifyDigest(digestInPieces(c.bytes));
    EXPECT_EQ(streamed.has_value(), whole.has_value()) << c.label;
    if (!streamed) {
      EXPECT_EQ(streamed.error().text, "Verify signature error: InvalidSignature") << c.label;
    }
  }
  EXPECT_TRUE(verifySignature(package(), prehashed_, primaryKey().publicKeyBase64).has_value());
  EXPECT_FALSE(verifySignature(flipped(package(), 0), prehashed_, primaryKey().publicKeyBase64).has_value());
}

TEST_F(StreamedVerification, LegacySignatureIsCheckedOverTheBytesNeverADigest) {
  auto signature = PackageSignature::read(legacy_, primaryKey().publicKeyBase64);
  ASSERT_TRUE(signature.has_value()) << signature.error().text;
  EXPECT_FALSE(signature->prehashed());
  EXPECT_TRUE(signature->verifyPackage(package()).has_value());
  EXPECT_FALSE(signature->verifyDigest(digestInPieces(package())).has_value());
}

TEST_F(StreamedVerification, DownloadAndVerifyReportsAsDownloadThenVerify) {
  HttpClientSettings client;
  client.extraCaFile = test::TestCertificates::shared().caFile("main");
  struct Case {
    const char* label;
    std::string path;
    std::string signature;
    std::optional<std::string> error;  // nothing: the package comes back
    bool downloaded;                   // onDownloaded ran
  };
  const Case cases[] = {
      {"prehashed", "/package.zip", prehashed_, std::nullopt, true},
      {"legacy", "/package.zip", legacy_, std::nullopt, true},
      {"prehashed, gzip-encoded", "/gzip/package.zip", prehashed_, std::nullopt, true},
      {"prehashed, last byte flipped", "/flipped.zip", prehashed_, "Verify signature error: InvalidSignature", true},
      {"legacy, last byte flipped", "/flipped.zip", legacy_, "Verify signature error: InvalidSignature", true},
      // A signature that cannot be read is only reported after the download, as before.
      {"signature not base64", "/package.zip", "%%%", "Signature decoding error: Invalid byte 37, offset 0.", true},
      // A failed download reports itself, whatever the signature.
      {"404 with an unreadable signature", "/missing.zip", "%%%",
       "Network error: Download request failed with status: 404 Not Found", false},
  };
  for (const auto& c : cases) {
    AvailableUpdate update;
    update.downloadUrl = Url::parse(server_->url(c.path)).value();
    update.signature = c.signature;
    std::size_t received = 0;
    int downloadedCalls = 0;
    auto result = downloadVerifiedPackage(
        update, primaryKey().publicKeyBase64, [&](std::size_t n, std::optional<std::uint64_t>) { received += n; },
        [&] { ++downloadedCalls; }, client);
    EXPECT_EQ(downloadedCalls, c.downloaded ? 1 : 0) << c.label;
    if (!c.error) {
      ASSERT_TRUE(result.has_value()) << c.label << ": " << result.error().text;
      EXPECT_EQ(*result, package()) << c.label;
      EXPECT_EQ(received, package().size()) << c.label;
    } else {
      ASSERT_FALSE(result.has_value()) << c.label;
      EXPECT_EQ(result.error().text, *c.error) << c.label;
    }
  }
}

}  // namespace
}  // namespace zelvor::updater

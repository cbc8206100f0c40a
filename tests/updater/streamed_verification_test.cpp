// Verification with the package hashed while it downloads: the digest fed
// piece by piece must decide exactly as the whole-package check does, and the
// download-and-verify step must report what a download followed by
// verifySignature reports, in the same order. The package, its signatures and
// the server are the host's fixtures: both builds run these (the Windows one
// under Wine, through Schannel).
#include <gtest/gtest.h>

#include <memory>

#include "updater/base64.hpp"
#include "updater/minisign.hpp"
#include "updater/support/host_fixtures.hpp"
#include "updater/verified_download.hpp"

namespace zelvor::updater {
namespace {

using test::HostFixtures;

const std::string& package() {
  static const std::string bytes = HostFixtures::shared().package("random.bin");
  return bytes;
}

std::string flipped(std::string bytes, std::size_t at) {
  bytes[at] ^= 0x01;
  return bytes;
}

std::string publicKey() { return HostFixtures::shared().publicKeyBase64(); }

class StreamedVerification : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& fixtures = HostFixtures::shared();
    served_ = std::make_unique<test::ServedFolder>(fixtures);
    test::writeWholeFile(served_->path() / "flipped.bin", flipped(package(), package().size() - 1));
    prehashed_ = encodeBase64(fixtures.signature("random.bin"));
    legacy_ = encodeBase64(fixtures.signature("random.bin", test::Signer::PrimaryLegacy));
  }
  static void TearDownTestSuite() { served_.reset(); }

  static inline std::unique_ptr<test::ServedFolder> served_;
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
  auto signature = PackageSignature::read(prehashed_, publicKey());
  ASSERT_TRUE(signature.has_value()) << signature.error().text;
  ASSERT_TRUE(signature->prehashed());
  for (const auto& c : cases) {
    auto whole = verifySignature(c.bytes, prehashed_, publicKey());
    auto streamed = signature->verifyDigest(digestInPieces(c.bytes));
    EXPECT_EQ(streamed.has_value(), whole.has_value()) << c.label;
    if (!streamed) {
      EXPECT_EQ(streamed.error().text, "Verify signature error: InvalidSignature") << c.label;
    }
  }
  EXPECT_TRUE(verifySignature(package(), prehashed_, publicKey()).has_value());
  EXPECT_FALSE(verifySignature(flipped(package(), 0), prehashed_, publicKey()).has_value());
}

TEST_F(StreamedVerification, LegacySignatureIsCheckedOverTheBytesNeverADigest) {
  auto signature = PackageSignature::read(legacy_, publicKey());
  ASSERT_TRUE(signature.has_value()) << signature.error().text;
  EXPECT_FALSE(signature->prehashed());
  EXPECT_TRUE(signature->verifyPackage(package()).has_value());
  EXPECT_FALSE(signature->verifyDigest(digestInPieces(package())).has_value());
}

TEST_F(StreamedVerification, DownloadAndVerifyReportsAsDownloadThenVerify) {
  HttpClientSettings client;
  client.extraCaFile = HostFixtures::shared().caFile("main");  // named, so that Wine's Schannel checks the server
  struct Case {
    const char* label;
    std::string path;
    std::string signature;
    std::optional<std::string> error;  // nothing: the package comes back
    bool downloaded;                   // onDownloaded ran
  };
  const Case cases[] = {
      {"prehashed", "/random.bin", prehashed_, std::nullopt, true},
      {"legacy", "/random.bin", legacy_, std::nullopt, true},
      {"prehashed, gzip-encoded", "/gzip/random.bin", prehashed_, std::nullopt, true},
      {"prehashed, last byte flipped", served_->urlPath("flipped.bin"), prehashed_,
       "Verify signature error: InvalidSignature", true},
      {"legacy, last byte flipped", served_->urlPath("flipped.bin"), legacy_,
       "Verify signature error: InvalidSignature", true},
      // A signature that cannot be read is only reported after the download, as before.
      {"signature not base64", "/random.bin", "%%%", "Signature decoding error: Invalid byte 37, offset 0.", true},
      // A failed download reports itself, whatever the signature.
      {"404 with an unreadable signature", "/missing.zip", "%%%",
       "Network error: Download request failed with status: 404 Not Found", false},
  };
  for (const auto& c : cases) {
    AvailableUpdate update;
    update.downloadUrl = Url::parse(HostFixtures::shared().url("trusted", c.path)).value();
    update.signature = c.signature;
    std::size_t received = 0;
    int downloadedCalls = 0;
    auto result = downloadVerifiedPackage(
        update, publicKey(), [&](std::size_t n, std::optional<std::uint64_t>) { received += n; },
        [&] { ++downloadedCalls; }, client, UpdaterSettings{}.maxPackageBytes);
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

// Package signatures made by the real minisign tool, checked in memory; and
// the rule that nothing of a package reaches the disk unless it verifies.
// The package, keys and signatures are the host's fixtures, so both builds
// run these (the Windows one under Wine).
#include <gtest/gtest.h>

#include "updater/base64.hpp"
#include "updater/download_and_install.hpp"
#include "updater/minisign.hpp"
#include "updater/support/host_fixtures.hpp"

namespace zelvor::updater {
namespace {

using test::Signer;

// Holds what verifySignature takes: the package bytes, and the signature and public key as base64
// of their files' texts.
class SignatureVerification : public ::testing::Test {
 protected:
  void SetUp() override { package_ = fixtures_.package("app.zip"); }

  // The .minisig file's text for the package.
  [[nodiscard]] std::string minisig(Signer signer = Signer::Primary) const {
    return fixtures_.signature("app.zip", signer);
  }
  // The signature text as a release description carries it: base64 of the .minisig file.
  [[nodiscard]] std::string signatureText(Signer signer = Signer::Primary) const {
    return encodeBase64(minisig(signer));
  }
  [[nodiscard]] std::string publicKey() const { return fixtures_.publicKeyBase64(); }

  // The fixtures are shared and const, so a test that damages something has to work on its own
  // copy.
  const test::HostFixtures& fixtures_ = test::HostFixtures::shared();
  std::string package_;
};

TEST_F(SignatureVerification, AcceptsPrehashedAndLegacySignaturesOfTheKey) {
  // The line prefix is checked first, so the loop cannot pass by verifying the same format twice.
  for (const bool legacy : {false, true}) {
    const auto text = minisig(legacy ? Signer::PrimaryLegacy : Signer::Primary);
    // Line 2 starts with the algorithm: "ED" (prehashed) begins base64 "RU", "Ed" begins "RW".
    EXPECT_NE(text.find(legacy ? "\nRW" : "\nRU"), std::string::npos) << text;
    auto verified = verifySignature(package_, encodeBase64(text), publicKey());
    EXPECT_TRUE(verified.has_value()) << (verified ? "" : verified.error().text);
  }
}

TEST_F(SignatureVerification, AcceptsCrLfLineBreaks) {
  // A carriage return is put before each line feed inside the signature and key texts, and only
  // then are they encoded. The base64 around them has no line breaks, so it is the inner line
  // parser that must cope.
  std::string crlf;
  for (const char c : minisig()) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  std::string keyCrlf;
  for (const char c : fixtures_.publicKeyFile()) {
    keyCrlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_TRUE(verifySignature(package_, encodeBase64(crlf), encodeBase64(keyCrlf)).has_value());
}

// A tamper function edits the decoded texts in place and the loop encodes them afterwards, so the
// outer base64 is valid in every case and the fault lies where the label says.
struct RejectionCase {
  std::string label;
  std::function<void(std::string& package, std::string& signatureFile, std::string& keyFile)> tamper;
  std::string expectedText;
};

TEST_F(SignatureVerification, RejectsEachFaultWithItsName) {
  const auto goodSignature = minisig();
  const auto otherSignature = minisig(Signer::Other);
  // Lines count from 0: in a signature file 0 is the untrusted comment, 1 the signature, 2 the
  // trusted comment and 3 the global signature. The line must exist, because a failed find() is
  // npos, and adding 1 wraps to the start of the text. For "a\nb\nc\n" and index 1, start is 2 and
  // end is 3, so just "b" is replaced.
  auto replaceLine = [](std::string& text, std::size_t index, const std::string& line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    const auto end = text.find('\n', start);
    text.replace(start, end - start, line);
  };
  // Counts lines as replaceLine does and leaves out the line break, so the result can be decoded
  // directly.
  auto lineOf = [](const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  };
  // The algorithm is the first two bytes of the decoded signature line. Changing only the second
  // gives "Ex", which is unknown, or "Ed", which is known but makes the check run over the package
  // itself instead of its hash.
  auto withAlgorithm = [&](std::string& sig, char second) {
    auto bin = *decodeBase64(lineOf(sig, 1));
    bin[1] = second;
    replaceLine(sig, 1, encodeBase64(bin));
  };

  // The lambdas capture the helpers and signatures by reference, so the table must not outlive
  // this test. To drop the global signature, rfind starts at size() - 2 to step over the final
  // line break and finds the one before the last line.
  const std::vector<RejectionCase> cases = {
      {"package from another key", [&](std::string&, std::string& sig, std::string&) { sig = otherSignature; },
       "Verify signature error: UnexpectedKeyId"},
      {"one flipped package byte", [](std::string& pkg, std::string&, std::string&) { pkg[pkg.size() / 2] ^= 0x01; },
       "Verify signature error: InvalidSignature"},
      {"tampered trusted comment",
       [&](std::string&, std::string& sig, std::string&) {
         // The line is well formed, so parsing succeeds; it fails because the global signature
         // covers the trusted comment.
         replaceLine(sig, 2, "trusted comment: timestamp:1700000001\tfile:package.zip");
       },
       "Verify signature error: InvalidSignature"},
      {"trusted comment line without its prefix",
       [&](std::string&, std::string& sig, std::string&) { replaceLine(sig, 2, "comment: x"); },
       "Verify signature error: InvalidEncoding"},
      {"global signature missing",
       [&](std::string&, std::string& sig, std::string&) { sig = sig.substr(0, sig.rfind('\n', sig.size() - 2)); },
       "Verify signature error: InvalidEncoding"},
      {"signature line too short",
       [&](std::string&, std::string& sig, std::string&) { replaceLine(sig, 1, "RUQAAAAA"); },
       "Verify signature error: InvalidEncoding"},
      {"unknown algorithm bytes", [&](std::string&, std::string& sig, std::string&) { withAlgorithm(sig, 'x'); },
       "Verify signature error: UnsupportedAlgorithm"},
      {"prehashed signature relabelled legacy",
       [&](std::string&, std::string& sig, std::string&) { withAlgorithm(sig, 'd'); },
       "Verify signature error: InvalidSignature"},
      {"public key of one line",
       [](std::string&, std::string&, std::string& key) { key = key.substr(0, key.find('\n')); },
       "Verify signature error: InvalidEncoding"},
      {"public key with another algorithm",
       [&](std::string&, std::string&, std::string& key) {
         auto bin = *decodeBase64(lineOf(key, 1));
         // Unlike in a signature, a foreign algorithm in the key is reported as InvalidEncoding,
         // not as UnsupportedAlgorithm.
         bin[0] = 'F';
         replaceLine(key, 1, encodeBase64(bin));
       },
       "Verify signature error: InvalidEncoding"},
  };
  for (const auto& c : cases) {
    // Fresh copies for each case keep one fault from carrying over into the next.
    std::string package = package_;
    std::string sig = goodSignature;
    std::string key = fixtures_.publicKeyFile();
    c.tamper(package, sig, key);
    auto verified = verifySignature(package, encodeBase64(sig), encodeBase64(key));
    ASSERT_FALSE(verified.has_value()) << c.label;
    EXPECT_EQ(verified.error().text, c.expectedText) << c.label;
    EXPECT_EQ(verified.error().kind, UpdateErrorKind::SignatureCheck) << c.label;
  }
}

TEST_F(SignatureVerification, OuterTextFaultsNameTheDecoderOrQuoteTheText) {
  const auto good = signatureText();
  const auto key = publicKey();

  auto notBase64 = verifySignature(package_, "not base64!", key);
  ASSERT_FALSE(notBase64.has_value());
  EXPECT_EQ(notBase64.error().kind, UpdateErrorKind::SignatureDecoding);
  EXPECT_EQ(notBase64.error().text, "Signature decoding error: Invalid byte 32, offset 3.");

  // One more character leaves a remainder of one after groups of four, a length base64 cannot
  // have. The message says "Signature" although the key is at fault.
  auto keyNotBase64 = verifySignature(package_, good, key + "A");
  ASSERT_FALSE(keyNotBase64.has_value());
  EXPECT_EQ(keyNotBase64.error().text, "Signature decoding error: Invalid input length.");

  // The byte 0xFF never occurs in UTF-8, so this decodes as base64 and then fails as text. The
  // error quotes the base64 text as given, not the decoded bytes.
  const std::string notUtf8 = encodeBase64("\xff\xfe untrusted comment");
  auto signatureNotText = verifySignature(package_, notUtf8, key);
  ASSERT_FALSE(signatureNotText.has_value());
  EXPECT_EQ(signatureNotText.error().kind, UpdateErrorKind::SignatureText);
  EXPECT_EQ(signatureNotText.error().text,
            "The signature " + notUtf8 +
                " could not be decoded, please check if it is a valid base64 string. The signature must be the "
                "contents of the `.sig` file generated by the Host bundler, as a string.");

  auto keyNotText = verifySignature(package_, good, notUtf8);
  ASSERT_FALSE(keyNotText.has_value());
  EXPECT_EQ(keyNotText.error().kind, UpdateErrorKind::SignatureText);
}

TEST_F(SignatureVerification, NothingReachesTheDiskUnlessTheSignatureHolds) {
  const auto good = signatureText();
  std::string flipped = package_;
  flipped[10] ^= 0x40;
  // One case for each stage that can fail: another key's signature, a changed package, text that
  // is not base64, and base64 of a lone UTF-8 lead byte.
  const std::vector<std::pair<std::string, std::string>> failing = {
      {package_, signatureText(Signer::Other)},
      {flipped, good},
      {package_, "%%%"},
      {package_, encodeBase64("\xc3")},
  };
  test::TempDir temporary;
  // Declared after the directory, so it is destroyed first and the redirection ends before the
  // directory goes.
  test::ScopedTemporaryFolder scope(temporary.path());
  for (const auto& [package, signature] : failing) {
    EXPECT_FALSE(verifyAndUnpack(package, signature, publicKey()).has_value());
  }
  EXPECT_TRUE(test::listTree(temporary.path()).empty());

  // The counterpart to the empty listing: the same call with a good signature does write here,
  // which shows that the right folder was being watched.
  auto unpacked = verifyAndUnpack(package_, good, publicKey());
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error().text;
  EXPECT_EQ(test::listTree(temporary.path()).size(), 2u);  // the folder and app.msi
}

}  // namespace
}  // namespace zelvor::updater

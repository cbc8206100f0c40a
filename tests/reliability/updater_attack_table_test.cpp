// The updater's attack table: every attack we know of against download,
// signature check and unpacking, run through downloadAndInstall against the
// loopback HTTPS server, one row each. A row states the outcome it must see
// (the refusal's kind and text, or acceptance) and is checked for writes:
// the temporary folder and its parent are listed before and after, and the
// only change allowed is one fresh ".tmp??????" unpack folder, and only once
// the signature has been verified. The packages, signatures and servers are
// the host's fixtures, so the table runs unchanged in the Windows build
// under Wine (through Schannel) as in the Linux one (through OpenSSL).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "updater/base64.hpp"
#include "updater/download_and_install.hpp"
#include "updater/support/host_fixtures.hpp"

namespace zelvor::updater {
namespace {

namespace fs = std::filesystem;

// --- signature texts --------------------------------------------------------

struct SignatureFile {
  std::vector<std::string> lines;  // untrusted comment, signature, trusted comment, global signature

  static SignatureFile of(const std::string& text) {
    SignatureFile f;
    std::size_t start = 0;
    while (start < text.size()) {
      const auto lf = text.find('\n', start);
      f.lines.push_back(text.substr(start, lf - start));
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
    return f;
  }
  [[nodiscard]] std::string text() const {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
  }
  // Applies `change` to the decoded bytes of base64 line `index`.
  SignatureFile& editDecoded(std::size_t index, const std::function<void(std::string&)>& change) {
    std::string bytes = decodeBase64(lines.at(index)).value();
    change(bytes);
    lines.at(index) = encodeBase64(bytes);
    return *this;
  }
  [[nodiscard]] std::string base64() const { return encodeBase64(text()); }
};

void flipByte(std::string& bytes, std::size_t at) { bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x01); }

// Bytes of the signature line: algorithm (2), key id (8), Ed25519 signature (64).
constexpr std::size_t kKeyIdAt = 2;
constexpr std::size_t kSignatureAt = 10;

// --- the table --------------------------------------------------------------

struct Expected {
  std::optional<UpdateErrorKind> kind;  // nothing: the update is accepted (no installer in it)
  std::string text;                     // exact, or a prefix when `prefixOnly`
  bool prefixOnly = false;
  bool unpacks = false;    // verified, so a fresh unpack folder may appear
  std::string mentions{};  // the lower layer's words that show which check refused it
};

Expected refused(UpdateErrorKind kind, std::string text, bool unpacks = false) {
  return {kind, std::move(text), false, unpacks};
}
Expected refusedStarting(UpdateErrorKind kind, std::string prefix, bool unpacks = false) {
  return {kind, std::move(prefix), true, unpacks};
}
Expected accepted() { return {std::nullopt, "", false, true}; }

Expected mentioning(Expected e, std::string words) {
  e.mentions = std::move(words);
  return e;
}
// The HTTP layer gave up before a response: nothing was downloaded.
Expected noResponse(std::string words) {
  return mentioning(refusedStarting(UpdateErrorKind::HostApi, "Host API error: error sending request"),
                    std::move(words));
}
// The response began but its body did not arrive whole.
Expected bodyCutShort(std::string words) {
  return mentioning(refusedStarting(UpdateErrorKind::Io, "`error reading response body: "), std::move(words));
}

struct Context;

struct AttackRow {
  std::string name;
  std::function<std::string(const Context&)> url;
  std::function<std::string(const Context&)> signature;
  Expected expected;
  long readTimeoutSeconds = 30;
  // Further checks of the unpack folder, when one was made.
  std::function<void(const fs::path& unpackFolder)> inspect = nullptr;
};

struct Context {
  const test::HostFixtures& fixtures;

  [[nodiscard]] std::string signatureOf(const std::string& package, test::Signer signer = test::Signer::Primary) const {
    return fixtures.signature(package, signer);
  }
};

std::string served(const Context& c, const std::string& path) { return c.fixtures.url("trusted", path); }

test::Signer signerOf(bool legacy) { return legacy ? test::Signer::PrimaryLegacy : test::Signer::Primary; }

std::function<std::string(const Context&)> at(std::string path) {
  return [path](const Context& c) { return served(c, path); };
}
std::function<std::string(const Context&)> signedBy(std::string package, bool legacy = false) {
  return [package, legacy](const Context& c) { return encodeBase64(c.signatureOf(package, signerOf(legacy))); };
}
std::function<std::string(const Context&)> editedSignature(std::string package, bool legacy,
                                                           std::function<void(SignatureFile&)> edit) {
  return [package, legacy, edit](const Context& c) {
    auto file = SignatureFile::of(c.signatureOf(package, signerOf(legacy)));
    edit(file);
    return file.base64();
  };
}

const std::string kInvalidSignature = "Verify signature error: InvalidSignature";

// The TLS library's own words after the HTTP layer's prefix. Every request
// names the main CA (extraCaFile): without a named CA, Wine's Schannel checks
// no certificate at all, and these rows would pass for the wrong reason.
#ifdef _WIN32
const std::string kUntrustedCaWords = "CERT_TRUST_IS_PARTIAL_CHAIN";
const std::string kExpiredWords = "CERT_TRUST_IS_NOT_TIME_VALID";
const std::string kOtherHostWords = "failed to match connection hostname (localhost) against server certificate names";
// Schannel reports a connection closed without TLS's closing message as a
// failed read, before the transfer's own count of what is missing.
const std::string kCutShortWords = "Failure when receiving data from the peer";
#else
const std::string kUntrustedCaWords = "unable to get local issuer certificate";
const std::string kExpiredWords = "certificate has expired";
const std::string kOtherHostWords = "no alternative certificate subject name matches";
const std::string kCutShortWords = "1000 bytes remaining";
#endif

std::vector<AttackRow> attackRows() {
  std::vector<AttackRow> rows;
  auto add = [&rows](AttackRow row) { rows.push_back(std::move(row)); };

  // Signatures. The package is sound (valid.zip holds no installer, so an
  // accepted row unpacks and returns without a handover).
  add({"signed with another key", at("/valid.zip"),
       [](const Context& c) { return encodeBase64(c.signatureOf("valid.zip", test::Signer::Other)); },
       refused(UpdateErrorKind::SignatureCheck, "Verify signature error: UnexpectedKeyId")});
  add({"another key with our key id written in", at("/valid.zip"),
       [](const Context& c) {
         auto ours = SignatureFile::of(c.signatureOf("valid.zip"));
         auto theirs = SignatureFile::of(c.signatureOf("valid.zip", test::Signer::Other));
         const std::string ourId = decodeBase64(ours.lines[1]).value().substr(kKeyIdAt, 8);
         theirs.editDecoded(1, [&](std::string& b) { b.replace(kKeyIdAt, 8, ourId); });
         return theirs.base64();
       },
       refused(UpdateErrorKind::SignatureCheck, kInvalidSignature)});
  add({"key id that does not match", at("/valid.zip"),
       editedSignature("valid.zip", false,
                       [](SignatureFile& f) { f.editDecoded(1, [](auto& b) { flipByte(b, kKeyIdAt); }); }),
       refused(UpdateErrorKind::SignatureCheck, "Verify signature error: UnexpectedKeyId")});
  add({"signature of another file", at("/valid.zip"), signedBy("another.zip"),
       refused(UpdateErrorKind::SignatureCheck, kInvalidSignature)});
  add({"one flipped byte in the package", at("/valid-flipped.zip"), signedBy("valid.zip"),
       refused(UpdateErrorKind::SignatureCheck, kInvalidSignature)});
  add({"one flipped byte in the signature", at("/valid.zip"),
       editedSignature("valid.zip", false,
                       [](SignatureFile& f) { f.editDecoded(1, [](auto& b) { flipByte(b, kSignatureAt + 20); }); }),
       refused(UpdateErrorKind::SignatureCheck, kInvalidSignature)});
  add({"one flipped byte in the trusted comment", at("/valid.zip"),
       editedSignature("valid.zip", false, [](SignatureFile& f) { flipByte(f.lines[2], f.lines[2].size() - 1); }),
       refused(UpdateErrorKind::SignatureCheck, kInvalidSignature)});
  add({"one flipped byte in the global signature", at("/valid.zip"),
       editedSignature("valid.zip", false, [](SignatureFile& f) { f.editDecoded(3, [](auto& b) { flipByte(b, 5); }); }),
       refused(UpdateErrorKind::SignatureCheck, kInvalidSignature)});
  add({"truncated signature file", at("/valid.zip"),
       [](const Context& c) {
         const std::string whole = c.signatureOf("valid.zip");
         return encodeBase64(whole.substr(0, whole.size() / 2));
       },
       refused(UpdateErrorKind::SignatureCheck, "Verify signature error: InvalidEncoding")});
  add({"truncated base64 of the signature", at("/valid.zip"),
       [](const Context& c) {
         const std::string text = encodeBase64(c.signatureOf("valid.zip"));
         return text.substr(0, text.size() - 3);
       },
       refusedStarting(UpdateErrorKind::SignatureDecoding, "Signature decoding error: ")});
  // Both algorithms are valid minisign signatures and both are accepted; what
  // must fail is a signature labelled with the algorithm it was not made with.
  add({"legacy signature over the raw package (accepted)", at("/valid.zip"), signedBy("valid.zip", true), accepted()});
  add({"prehashed signature (accepted)", at("/valid.zip"), signedBy("valid.zip", false), accepted()});
  add({"legacy signature labelled prehashed", at("/valid.zip"),
       editedSignature("valid.zip", true, [](SignatureFile& f) { f.editDecoded(1, [](auto& b) { b[1] = 'D'; }); }),
       refused(UpdateErrorKind::SignatureCheck, kInvalidSignature)});
  add({"prehashed signature labelled legacy", at("/valid.zip"),
       editedSignature("valid.zip", false, [](SignatureFile& f) { f.editDecoded(1, [](auto& b) { b[1] = 'd'; }); }),
       refused(UpdateErrorKind::SignatureCheck, kInvalidSignature)});

  // Archives, each validly signed: the unpacker is the last line of defence.
  auto archiveRow = [&add](std::string name, std::string package, Expected expected,
                           std::function<void(const fs::path&)> inspect = nullptr) {
    add({std::move(name), at("/" + package), signedBy(package), std::move(expected), 30, std::move(inspect)});
  };
  archiveRow(
      "entry with ../", "parent.zip",
      refused(UpdateErrorKind::HostApi, "Host API error: entry name with a parent-folder part ../escaped.txt", true));
  archiveRow("entry with an absolute path", "absolute.zip",
             refusedStarting(UpdateErrorKind::HostApi, "Host API error: absolute entry name /", true));
  archiveRow("entry with a drive letter", "drive.zip",
             refused(UpdateErrorKind::HostApi, "Host API error: entry name with a drive C:/escaped.txt", true));
  archiveRow("entry with backslashes", "backslash.zip",
             refused(UpdateErrorKind::HostApi,
                     "Host API error: entry name with a parent-folder part ..\\..\\escaped.txt", true));
  archiveRow("symlink entry, then a file through it", "symlink.zip",
             refusedStarting(UpdateErrorKind::HostApi, "Host API error: link: ", true), [](const fs::path& folder) {
               // The link became a plain file holding its target's text.
               EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "link")));
             });
  archiveRow("CRC mismatch", "crc.zip",
             refusedStarting(UpdateErrorKind::HostApi, "Host API error: entry readme.txt: CRC", true));
  archiveRow("uncompressed size that lies", "size_lies.zip",
             refusedStarting(UpdateErrorKind::HostApi, "Host API error: entry zeros.bin: ", true),
             [](const fs::path& folder) {
               if (fs::exists(folder / "zeros.bin")) {
                 EXPECT_LE(fs::file_size(folder / "zeros.bin"), 100u);
               }
             });
  archiveRow("duplicated names (the last one wins, as the archive order says)", "duplicate.zip", accepted(),
             [](const fs::path& folder) { EXPECT_EQ(test::readWholeFile(folder / "readme.txt"), "second copy\n"); });
  // Under Wine every new file's name is first looked for case-insensitively
  // by reading its whole folder, so 10,000 files in one folder take minutes
  // there (not on Windows, nor here): the row is left out under Wine alone.
  if (!test::runningUnderWine()) {
    archiveRow("10,000 entries", "many.zip", accepted(), [](const fs::path& folder) {
      std::size_t files = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder / "many")) ++files;
      EXPECT_EQ(files, 10000u);
    });
  }
  archiveRow("1 GiB of zeros in a 1 MiB archive (zip bomb)", "bomb.zip",
             refused(UpdateErrorKind::HostApi,
                     "Host API error: the archive unpacks to more than 268435456 bytes, the most a package of its "
                     "size may",
                     true),
             [](const fs::path& folder) { EXPECT_TRUE(fs::is_empty(folder)) << "refused before a byte is written"; });

  // Transport.
  add({"redirect from https to plain http",
       [](const Context& c) {
         return served(
             c, "/redirect-to/http://localhost:" + std::to_string(c.fixtures.plainPort("trusted")) + "/valid.zip");
       },
       signedBy("valid.zip"), noResponse("Protocol \"http\" not supported")});
  add({"redirect to a file URL",
       [](const Context& c) {
         return served(c, "/redirect-to/file://" + c.fixtures.packages().generic_string() + "/valid.zip");
       },
       signedBy("valid.zip"), noResponse("Protocol \"file\" not supported")});
  add({"redirect loop", at("/loop"), signedBy("valid.zip"), noResponse("Maximum (5) redirects")});
  add({"certificate from a CA nobody trusts",
       [](const Context& c) { return c.fixtures.url("untrusted-ca", "/valid.zip"); }, signedBy("valid.zip"),
       noResponse(kUntrustedCaWords)});
  add({"expired certificate", [](const Context& c) { return c.fixtures.url("expired", "/valid.zip"); },
       signedBy("valid.zip"), noResponse(kExpiredWords)});
  add({"certificate for another host name", [](const Context& c) { return c.fixtures.url("other-host", "/valid.zip"); },
       signedBy("valid.zip"), noResponse(kOtherHostWords)});
  add({"server stalls mid-body past the read time-out", at("/stall/many.zip"), signedBy("many.zip"),
       bodyCutShort("too slow"), 2});
  add({"Content-Length longer than the body", at("/truncated/valid.zip"), signedBy("valid.zip"),
       bodyCutShort(kCutShortWords)});
  add({"Content-Length shorter than the body", at("/shortlength/many.zip"), signedBy("many.zip"),
       refused(UpdateErrorKind::SignatureCheck, kInvalidSignature)});
  return rows;
}

// --- the run ------------------------------------------------------------------

std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Every path under `root` except what lies in the temporary folder `tmp`.
std::vector<std::string> treeOutside(const fs::path& root, const fs::path& tmp) {
  std::vector<std::string> paths;
  for (const auto& p : test::listTree(root))
    if (!(root / p).string().starts_with(tmp.string())) paths.push_back(p);
  return paths;
}

class UpdaterAttackTable : public ::testing::Test {
 protected:
  static inline test::TempDir sandbox_;  // holds tmp/, the temporary folder of every row
};

TEST_F(UpdaterAttackTable, EveryAttackIsRefusedAndNothingIsWrittenOutsideAFreshTemporaryFolder) {
  const Context context{test::HostFixtures::shared()};
  const fs::path tmp = sandbox_.path() / "tmp";
  fs::create_directories(tmp);
  test::ScopedTemporaryFolder temporary(tmp);
  const std::regex unpackFolderName(R"(\.tmp[A-Za-z0-9]{6})");

  for (const auto& row : attackRows()) {
    SCOPED_TRACE(row.name);
    AvailableUpdate update;
    update.version = "1.0.0";
    update.downloadUrl = Url::parse(row.url(context)).value();
    update.signature = row.signature(context);
    UpdaterSettings settings;
    settings.publicKey = context.fixtures.publicKeyBase64();
    // Named, so that Wine's TLS library checks the certificate at all.
    settings.extraCaFile = context.fixtures.caFile("main");
    settings.readTimeoutSeconds = row.readTimeoutSeconds;

    const auto tmpBefore = listing(tmp);
    const auto parentBefore = treeOutside(sandbox_.path(), tmp);
    const auto outsideBefore = test::listTree(context.fixtures.outside());
    const auto started = std::chrono::steady_clock::now();
    auto result = downloadAndInstall(update, settings, nullptr, nullptr);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (row.expected.kind) {
      ASSERT_FALSE(result.has_value()) << "accepted";
      EXPECT_EQ(result.error().kind, *row.expected.kind) << result.error().text;
      if (row.expected.prefixOnly)
        EXPECT_TRUE(result.error().text.starts_with(row.expected.text)) << result.error().text;
      else
        EXPECT_EQ(result.error().text, row.expected.text);
      EXPECT_NE(result.error().text.find(row.expected.mentions), std::string::npos) << result.error().text;
    } else {
      EXPECT_TRUE(result.has_value()) << result.error().text;
    }
    // A stalled server costs the read time-out, not the whole test.
    EXPECT_LT(seconds, row.readTimeoutSeconds + 20.0);

    EXPECT_EQ(treeOutside(sandbox_.path(), tmp), parentBefore) << "written beside the temporary folder";
    EXPECT_EQ(test::listTree(context.fixtures.outside()), outsideBefore) << "written where escaping entries land";
    std::vector<std::string> added;
    for (const auto& name : listing(tmp))
      if (!tmpBefore.contains(name)) added.push_back(name);
    EXPECT_LE(added.size(), row.expected.unpacks ? 1u : 0u) << "more than one unpack folder, or one before verifying";
    for (const auto& name : added) {
      EXPECT_TRUE(std::regex_match(name, unpackFolderName)) << name;
      const fs::path folder = tmp / name;
      for (const auto& e : fs::recursive_directory_iterator(folder))
        EXPECT_FALSE(fs::is_symlink(e.symlink_status())) << e.path();
      if (row.inspect) row.inspect(folder);
      fs::remove_all(folder);
    }
    std::printf("  %-66s %5.1f s  %s\n", row.name.c_str(), seconds, result ? "accepted" : result.error().text.c_str());
  }
}

}  // namespace
}  // namespace zelvor::updater

// zelvor-release-check run as a program: its answers, error texts and exit
// statuses against real signatures, archives and the HTTPS test server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "updater/base64.hpp"
#include "updater/support/https_test_server.hpp"
#include "updater/support/install_fixtures.hpp"

namespace zelvor::updater {
namespace {

namespace fs = std::filesystem;

// The program is started from the build tree, so it has to be built before these tests run.
const std::string kTool = std::string(ZELVOR_BINARY_DIR) + "/src/zelvor-release-check";

// Each test gets its own two directories: served_ holds the package with its signatures and is the
// root of the HTTPS server, while work_ holds the program's temporary folder and files that are
// never served.
class ReleaseCheckTool : public ::testing::Test {
 protected:
  // The order matters: the archive is made from app.msi, and the signature covers the archive's
  // bytes, so rewriting package.zip after sign() would invalidate both signature files. The two
  // files carry one signature in two spellings, the plain .minisig text and its base64 form in
  // .sig.
  void SetUp() override {
    fs::create_directories(temporary());
    test::writeWholeFile(served_.path() / "app.msi", "msi");
    test::writeWholeFile(served_.path() / "package.zip", test::zipFolderWithInfoZip(served_.path(), {"app.msi"}));
    minisig_ = test::primaryKey().sign(served_.path() / "package.zip");
    // The line break after the base64 is deliberate input: the verify test expects OK for this
    // file too, so the reader has to tolerate it.
    test::writeWholeFile(served_.path() / "package.zip.sig", encodeBase64(minisig_) + "\n");
  }

  fs::path temporary() const { return work_.path() / "tmp"; }
  std::string package() const { return (served_.path() / "package.zip").string(); }
  std::string minisigFile() const { return package() + ".minisig"; }
  std::string base64SigFile() const { return package() + ".sig"; }

  // TMPDIR directs the program's unpacking into temporary(), which is how the plan test knows
  // where the folder must appear.
  process::CompletedProcess run(const std::vector<std::string>& args) {
    test::ScopedEnv tmpdir("TMPDIR", temporary().string());
    test::ScopedEnv systemRoot("SYSTEMROOT", std::nullopt);
    auto completed = process::runAndWait(kTool, args);
    // An EXPECT is used because gtest's ASSERT macros only work in functions returning void. After
    // a failed start the caller goes on with a default CompletedProcess, so its own checks may
    // fail as well.
    EXPECT_TRUE(completed.has_value()) << kTool << ": " << (completed ? "" : completed.error().text);
    return completed.value_or(process::CompletedProcess{});
  }

  test::TempDir work_;
  test::TempDir served_;
  std::string minisig_;
};

TEST_F(ReleaseCheckTool, BadUsageExitsTwoWithTheUsageText) {
  // The cases cover no command, an unknown command, too few or too many operands, an option
  // without its value, malformed values, an unknown option and one that verify does not take
  // although check does. An unreadable signature file also counts as bad usage, whereas an
  // unreadable package is an ordinary failure with status 1.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"install"},
      {"verify", package()},
      {"verify", package(), minisigFile(), "extra"},
      {"check", "--endpoint"},
      {"check", "--endpoint", "not a url"},
      {"check", "--current-version", "1.0"},
      {"plan", package(), minisigFile(), "--frobnicate"},
      {"verify", package(), minisigFile(), "--target", "linux"},
      {"check", "--arch"},
      {"verify", package(), "/nonexistent/signature"},
  };
  for (const auto& args : bad) {
    const auto completed = run(args);
    // The arguments are dumped as JSON so that even the empty list shows up in a failure message,
    // as [].
    EXPECT_EQ(completed.exitCode, 2) << nlohmann::json(args).dump();
    EXPECT_NE(completed.standardError.find("usage:"), std::string::npos) << nlohmann::json(args).dump();
    // Usage text belongs on standard error alone; standard output is reserved for answers, and a
    // caller parsing it must find nothing here.
    EXPECT_TRUE(completed.standardOutput.empty());
  }
}

TEST_F(ReleaseCheckTool, VerifyAnswersOkOrTheClientsErrorText) {
  const auto key = test::primaryKey().publicKeyBase64;
  // The program has to tell by itself whether the file holds the minisign text or its base64 form;
  // no option says which.
  for (const auto& signature : {minisigFile(), base64SigFile()}) {
    const auto ok = run({"verify", package(), signature, "--pubkey", key});
    EXPECT_EQ(ok.exitCode, 0) << ok.standardOutput << ok.standardError;
    EXPECT_EQ(ok.standardOutput, "OK\n");
  }

  // A negative answer is still an answer: it goes to standard output with status 1. The signature
  // itself is intact, so the mismatch is reported by key id and not as InvalidSignature.
  const auto otherKey = run({"verify", package(), minisigFile(), "--pubkey", test::otherKey().publicKeyBase64});
  EXPECT_EQ(otherKey.exitCode, 1);
  EXPECT_EQ(otherKey.standardOutput, "Verify signature error: UnexpectedKeyId\n");

  // The built-in key is the vendor's, so a test signature is another key's.
  const auto builtIn = run({"verify", package(), minisigFile()});
  EXPECT_EQ(builtIn.exitCode, 1);
  EXPECT_EQ(builtIn.standardOutput, "Verify signature error: UnexpectedKeyId\n");

  // The text is no minisign file, so it is decoded as base64. The first byte outside the alphabet
  // is the blank after "not": value 32 at offset 3.
  test::writeWholeFile(work_.path() / "bad.sig", "not base64!");
  const auto undecodable = run({"verify", package(), (work_.path() / "bad.sig").string(), "--pubkey", key});
  EXPECT_EQ(undecodable.exitCode, 1);
  EXPECT_EQ(undecodable.standardOutput, "Signature decoding error: Invalid byte 32, offset 3.\n");

  const auto missing = run({"verify", (work_.path() / "absent.zip").string(), minisigFile(), "--pubkey", key});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.standardOutput.starts_with("`")) << missing.standardOutput;
}

TEST_F(ReleaseCheckTool, PlanUnpacksAndShowsThePowerShellCommandWithoutStartingIt) {
  const auto completed = run({"plan", package(), minisigFile(), "--pubkey", test::primaryKey().publicKeyBase64,
                              "--executable", "C:\\Program Files\\Zelvor\\zelvor.exe"});
  // This has to be an ASSERT, since parsing an error text as JSON would throw.
  ASSERT_EQ(completed.exitCode, 0) << completed.standardOutput << completed.standardError;
  const auto plan = nlohmann::json::parse(completed.standardOutput);
  const fs::path folder = plan["folder"].get<std::string>();
  // The folder is created directly below TMPDIR and outlives the program, so its contents can be
  // read back here.
  EXPECT_EQ(folder.parent_path(), temporary());
  EXPECT_EQ(test::readWholeFile(folder / "app.msi"), "msi");
  EXPECT_EQ(plan["installer"]["kind"], "msi");
  // Two steps are planned, PowerShell first and msiexec as the fallback. The size is asserted
  // because indexing a const JSON array does no bounds check; the same goes for the 13 arguments,
  // indexed up to 12.
  ASSERT_EQ(plan["launch"].size(), 2u);
  const auto& powershell = plan["launch"][0];
  EXPECT_EQ(powershell["step"], "powershell");
  EXPECT_EQ(powershell["program"], "powershell.exe");
  ASSERT_EQ(powershell["arguments"].size(), 13u);
  EXPECT_EQ(powershell["arguments"][10], ", /passive, /promptrestart;");
  EXPECT_EQ(powershell["arguments"][12], "\"C:\\Program Files\\Zelvor\\zelvor.exe\"");
  const std::string msi = (folder / "app.msi").string();
  // The arguments joined under Windows quoting: one containing blanks is wrapped in quotes, and
  // inner quotes become \". Argument 12 brings its own quotes and has a blank, so it ends up with
  // both kinds. The installer path gets only escaped quotes, which relies on the temporary path
  // having no blanks.
  EXPECT_EQ(powershell["commandLine"],
            "powershell.exe -NoProfile -windowstyle hidden Start-Process -Wait -FilePath "
            "$env:SYSTEMROOT\\System32\\msiexec.exe -ArgumentList /i, \\\"\\\"\\\"" +
                msi +
                "\\\"\\\"\\\" \", /passive, /promptrestart;\" Start-Process "
                "\"\\\"C:\\Program Files\\Zelvor\\zelvor.exe\\\"\"");
  EXPECT_EQ(plan["launch"][1]["step"], "msiexec fallback");
  // The fallback passes the path as a plain argument, without the extra quotes that PowerShell
  // needs.
  EXPECT_EQ(plan["launch"][1]["arguments"], nlohmann::json({"/i", msi, "/passive", "/promptrestart"}));

  // A package without a top-level installer plans nothing and is no error.
  test::TempDir other;
  test::writeWholeFile(other.path() / "setup.EXE", "x");
  test::writeWholeFile(other.path() / "p.zip", test::zipFolderWithInfoZip(other.path(), {"setup.EXE"}));
  (void)test::primaryKey().sign(other.path() / "p.zip");  // writes p.zip.minisig
  const auto none = run({"plan", (other.path() / "p.zip").string(), (other.path() / "p.zip.minisig").string(),
                         "--pubkey", test::primaryKey().publicKeyBase64});
  ASSERT_EQ(none.exitCode, 0) << none.standardOutput;
  EXPECT_TRUE(nlohmann::json::parse(none.standardOutput)["installer"].is_null());
}

TEST_F(ReleaseCheckTool, CheckAndRemotePackagesGoThroughTheClientsHttpPath) {
  const nlohmann::json release = {{"version", "v1.2.0"},
                                  {"notes", "fixes"},
                                  {"pub_date", "2024-06-01T08:00:00Z"},
                                  {"url", "https://127.0.0.1/package.zip"},
                                  {"signature", encodeBase64(minisig_)}};
  // This is the endpoint's path once its placeholders are filled with the defaults: windows,
  // x86_64 and current version 0.0.1.
  test::writeWholeFile(served_.path() / "soft/windows/x86_64/0.0.1", release.dump());
  auto server = test::HttpsTestServer::start(served_.path());
  ASSERT_NE(server, nullptr);
  const auto ca = test::TestCertificates::shared().caFile("main");
  const auto endpoint = server->url("/soft/{{target}}/{{arch}}/{{current_version}}");

  const auto found = run({"check", "--endpoint", endpoint, "--extra-ca-file", ca});
  ASSERT_EQ(found.exitCode, 0) << found.standardOutput << found.standardError;
  const auto update = nlohmann::json::parse(found.standardOutput);
  // The leading v of "v1.2.0" is dropped in the answer.
  EXPECT_EQ(update["version"], "1.2.0");
  EXPECT_EQ(update["shouldUpdate"], true);
  EXPECT_EQ(update["currentVersion"], "0.0.1");
  EXPECT_EQ(update["body"], "fixes");

  const auto newer = run({"check", "--endpoint", endpoint, "--current-version", "2.0.0", "--extra-ca-file", ca});
  ASSERT_EQ(newer.exitCode, 1) << newer.standardOutput;  // no release at /soft/windows/x86_64/2.0.0
  EXPECT_EQ(newer.standardOutput, "Could not fetch a valid release JSON from the remote\n");

  // Another platform's channel: the path and the "platforms" entry are that platform's.
  test::writeWholeFile(
      served_.path() / "soft/linux/aarch64/0.0.1",
      nlohmann::json{{"version", "1.3.0"},
                     {"platforms",
                      {{"windows-x86_64", {{"url", "https://127.0.0.1/w.zip"}, {"signature", "dw=="}}},
                       {"linux-aarch64", {{"url", "https://127.0.0.1/l.zip"}, {"signature", "bA=="}}}}}}
          .dump());
  // Both options matter twice: they fill the placeholders in the path and form the key
  // "linux-aarch64", which selects l.zip over w.zip.
  const auto arm =
      run({"check", "--endpoint", endpoint, "--target", "linux", "--arch", "aarch64", "--extra-ca-file", ca});
  ASSERT_EQ(arm.exitCode, 0) << arm.standardOutput << arm.standardError;
  EXPECT_EQ(nlohmann::json::parse(arm.standardOutput)["downloadUrl"], "https://127.0.0.1/l.zip");

  // Status 204 means there is nothing newer. It shares exit status 1 with real errors, so only the
  // text tells them apart.
  const auto upToDate = run({"check", "--endpoint", server->url("/status/204/x"), "--extra-ca-file", ca});
  EXPECT_EQ(upToDate.exitCode, 1);
  EXPECT_EQ(upToDate.standardOutput, "No updates available\n");

  // Without the test CA the certificate is refused, as the client would refuse it.
  const auto untrusted = run({"check", "--endpoint", endpoint});
  EXPECT_EQ(untrusted.exitCode, 1);
  EXPECT_EQ(untrusted.standardOutput, "Could not fetch a valid release JSON from the remote\n");

  // Only the package may come from the server here; the signature stays a local file. Progress
  // goes to standard error, which keeps standard output at exactly "OK".
  const auto remote = run({"verify", server->url("/package.zip"), minisigFile(), "--pubkey",
                           test::primaryKey().publicKeyBase64, "--extra-ca-file", ca});
  EXPECT_EQ(remote.exitCode, 0) << remote.standardOutput << remote.standardError;
  EXPECT_EQ(remote.standardOutput, "OK\n");
  EXPECT_NE(remote.standardError.find("download complete"), std::string::npos) << remote.standardError;

  // No key is given because the download fails before any signature is looked at.
  const auto notFound = run({"verify", server->url("/status/404/x"), minisigFile(), "--extra-ca-file", ca});
  EXPECT_EQ(notFound.exitCode, 1);
  EXPECT_EQ(notFound.standardOutput, "Network error: Download request failed with status: 404 Not Found\n");
}

}  // namespace
}  // namespace zelvor::updater

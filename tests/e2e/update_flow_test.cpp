// The update flows in the real client: the GTK question boxes, the real page
// in WebKit, releases and packages from the loopback HTTPS update server, and
// the process ending (or starting again) as the flows decide.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/support/bridge_page_fixture.hpp"
#include "updater/base64.hpp"
#include "updater/support/https_test_server.hpp"
#include "updater/support/install_fixtures.hpp"
#include "updater/update_platform.hpp"

namespace zelvor::e2e {
namespace {

namespace fs = std::filesystem;

// A box's button labels without their mnemonic marks: GTK's own Yes and No
// carry them ("_Yes"), depending on how the toolkit made them.
Json plainLabels(const Json& box) {
  Json plain = Json::array();
  // Each label is a copy, so the box keeps its marks. "_Yes" becomes "Yes"; every underscore goes,
  // not just the first.
  for (std::string label : box["labels"]) {
    std::erase(label, '_');
    plain.push_back(label);
  }
  return plain;
}
// Arrays compare in order, so a box with No before Yes does not match.
const Json kYesNo = Json::array({"Yes", "No"});

// The quotes and line breaks have to come through the release's JSON unchanged, both into the box
// text and into the manifest the page gets.
constexpr const char* kNotes = "Fixes \"quotes\" and\nline breaks\n\n- one\n- two";

// Records "$0" and every argument, NUL-separated, in $STANDIN_RECORDS.
constexpr const char* kInstallerStandIn = R"(#!/bin/sh
printf '%s\0' "$0" "$@" > "$STANDIN_RECORDS/call.part"
mv "$STANDIN_RECORDS/call.part" "$STANDIN_RECORDS/call"
)";

// A test serves a package, then a release that signs it, and starts a client whose updater reads
// that release. It answers the boxes with key presses and drives the page with "eval" commands;
// what happened is read back from the client's stdout, the update server's request list and the
// installer's record. served_ is the folder behind server_, so files can change while a client
// runs.
class UpdateFlowWindowTest : public BridgePageTest {
 protected:
  void SetUp() override {
    BridgePageTest::SetUp();
    // The base SetUp may have returned early without a portal, and the lines below use portal_.
    if (IsSkipped() || HasFatalFailure()) return;
    served_ = std::make_unique<test::TempDir>();
    server_ = test::HttpsTestServer::start(served_->path());
    ASSERT_NE(server_, nullptr) << "the HTTPS update server did not start";
    // One file trusted by the web view and the updater: the portal's CA and the update server's.
    caBoth_ = temp_->path() + "/both-ca.pem";
    // The newline keeps the END line of the first certificate and the BEGIN line of the second
    // apart, should the first file not end in one.
    test::writeWholeFile(caBoth_, test::readWholeFile(portal_->caFile()) + "\n" +
                                      test::readWholeFile(test::TestCertificates::shared().caFile("main")));
    records_ = temp_->path() + "/records";
    // Becomes the client's TMPDIR, so a test can tell where the installer was unpacked.
    tmp_ = temp_->path() + "/tmp";
    fs::create_directories(records_);
    fs::create_directories(tmp_);
  }
  void TearDown() override {
    // A restarted client is a child of the old client, not of a ChildProcess here, so nothing else
    // would end it when a test stops halfway.
    for (pid_t pid : restarted_) ::kill(pid, SIGKILL);
  }

  // A package and the release offering it, signed with `key`.
  std::uint64_t servePackage(const std::string& name, std::vector<test::ZipEntrySpec> entries = {}) {
    // The default entry has 70000 bytes of content; the size returned is that of the archive,
    // which is what the download progress has to add up to.
    if (entries.empty()) entries = {{"readme.txt", std::string(70000, 'r'), false, 0644}};
    const std::string zip = test::zipWithPython(entries);
    test::writeWholeFile(served_->path() / name, zip);
    return zip.size();
  }
  void serveRelease(const std::string& version, const std::string& package,
                    const test::MinisignKey& key = test::primaryKey()) {
    Json release{{"version", version}, {"notes", kNotes}, {"pub_date", "2023-06-01T08:00:00Z"}};
    // The file on disk is what gets signed, so servePackage must come first. With no such file the
    // release carries a fixed text as its signature, enough for a test whose download already
    // fails with 404.
    const std::string signature =
        fs::exists(served_->path() / package) ? updater::encodeBase64(key.sign(served_->path() / package)) : "c2ln";
    // Filed under the platform key of this build, the one the client under test looks for.
    release["platforms"][updater::UpdatePlatform::ofThisBuild().key()] = {{"url", server_->url("/" + package)},
                                                                          {"signature", signature}};
    // Replaces the release before it, so a client already running sees the new one at its next
    // check.
    test::writeWholeFile(served_->path() / "release.json", release.dump());
  }

  std::unique_ptr<ChildProcess> startUpdaterClient(const std::string& flow,
                                                   const std::string& endpoint = std::string()) {
    // startClient has already put the portal's own --ca on the command line; this later one names
    // the file with both authorities.
    std::vector<std::string> args{"--echo-command",
                                  "--ca",
                                  caBoth_,
                                  "--pubkey",
                                  test::primaryKey().publicKeyBase64,
                                  "--endpoint",
                                  endpoint.empty() ? server_->url("/release.json") : endpoint};
    // An empty flow leaves --updater out altogether, which is how a test gets a client with an
    // inactive updater.
    if (!flow.empty()) args.insert(args.end(), {"--updater", flow});
    auto client = startClient(args, {{"STANDIN_RECORDS", records_}, {"TMPDIR", tmp_}});
    // Later "eval" commands need the page's script, so the client is handed out only after the
    // page has reported itself loaded. A failure is recorded, but the client is still returned.
    if (!nextReport(*client, "loaded")) ADD_FAILURE() << "the page did not load: " << client->stderrText();
    return client;
  }

  // Every status event from here on is reported by the page as "status".
  void watchStatuses(ChildProcess& client) {
    // "watching" is reported only when both listeners are registered, so an event caused after
    // this call returns cannot slip by unseen.
    client.send(
        "eval Promise.all([__HOST__.updater.onUpdaterEvent(function (s) { __report('status', s) }),"
        " __HOST__.event.listen('host://update-download-progress', function (e) { __report('progress', e.payload) })"
        "]).then(function () { __report('watching', true) })");
    ASSERT_TRUE(nextReport(client, "watching"));
  }
  // Goes through the whole output each time and uses nothing up, so the result holds all reports
  // of that kind so far, oldest first.
  static std::vector<Json> reports(ChildProcess& client, const std::string& kind) {
    std::vector<Json> found;
    for (const auto& line : client.linesStartingWith("message ")) {
      // The message text follows the tab. Not all of it is JSON ("loaded" is not), and with
      // exceptions off such text gives a discarded value instead of a throw.
      Json message = Json::parse(line.substr(line.find('\t') + 1), nullptr, false);
      if (member(message, "cmd") == "bridge-e2e-report" && member(message, "kind") == kind)
        found.push_back(message["value"]);
    }
    return found;
  }

  // The mapped boxes once there are `count`, as the client describes them exactly.
  std::vector<Json> boxes(ChildProcess& client, std::size_t count) {
    // Marks where this answer begins, so the "boxes-end" of an earlier call does not end the wait.
    const std::size_t from = client.lineCount();
    client.send("boxes " + std::to_string(count));
    std::vector<Json> found;
    // The list is also empty when no answer comes in time, so callers check its size before they
    // index it.
    if (!client.waitForLine("boxes-end", from)) return found;
    auto lines = client.lines();
    for (std::size_t i = from; i < lines.size() && lines[i] != "boxes-end"; ++i)
      if (lines[i].starts_with("boxjson ")) found.push_back(Json::parse(lines[i].substr(8)));
    return found;
  }
  // The one box mapped, once it is the one titled `title` (the one before may still be going).
  Json boxTitled(ChildProcess& client, const std::string& title) {
    // The count alone cannot tell the new box from the old one, so the title is asked for again
    // every 100 ms. After 600 tries, at least a minute, the result is null.
    for (int attempt = 0; attempt < 600; ++attempt) {
      auto found = boxes(client, 1);
      if (found.size() == 1 && found[0]["title"] == title) return found[0];
      std::this_thread::sleep_for(100ms);
    }
    return Json();
  }
  // Answers the offer box shown at start with Yes (Return: the accepting button is the default).
  void acceptOffer(ChildProcess& client) {
    auto offer = boxes(client, 1);
    // A failed ASSERT leaves only this helper, not the test, so callers check HasFatalFailure()
    // right after the call.
    ASSERT_EQ(offer.size(), 1u);
    ASSERT_EQ(offer[0]["title"], "A new version of ZELVOR经销商端 is available! ");
    press(offer[0], "Return");
  }
  void press(const Json& box, const std::string& key) {
    // The key goes to whichever window has the focus, so --sync waits until the box has it. Tests
    // that press keys call usePrivateDisplay first, as a window of another test could take the
    // focus.
    x({"xdotool", "windowfocus", "--sync", box["xid"].get<std::string>()});
    x({"xdotool", "key", key});
  }
  // A page call started now; its outcome report carries `tag`.
  static void start(ChildProcess& client, const std::string& tag, const std::string& expression) {
    client.send("eval __settle(" + jsString(tag) + ", function () { return " + expression + " })");
  }
  // Looks once without waiting: false means "not so far". The tests first settle a later `greet`
  // call, which gives an early answer to the check time to show up.
  bool settledYet(ChildProcess& client, const std::string& tag) {
    for (const auto& outcome : reports(client, "outcome"))
      if (outcome["tag"] == tag) return true;
    return false;
  }

  std::vector<std::vector<std::string>> installerCalls() {
    std::vector<std::vector<std::string>> calls;
    // The script writes under another name and then renames, so once "call" exists it is complete.
    // A second run would replace it, so the result holds one call at most.
    if (!fs::exists(records_ + "/call")) return calls;
    const std::string text = test::readWholeFile(records_ + "/call");
    std::vector<std::string> call;
    std::size_t start = 0;
    // Each argument ends with a NUL: "a\0b\0" gives "a" and "b". A script run without arguments
    // leaves one entry, its own path.
    for (std::size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
      call.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    calls.push_back(call);
    return calls;
  }

  std::unique_ptr<test::TempDir> served_;
  std::unique_ptr<test::HttpsTestServer> server_;
  std::string caBoth_, records_, tmp_;
  std::vector<pid_t> restarted_;
};

// The event as the page reports it. Without an error the field is still there as null, and the
// comparison needs it.
Json status(const char* value, Json error = nullptr) { return {{"status", value}, {"error", std::move(error)}}; }

TEST_F(UpdateFlowWindowTest, PromptOffersTheReleaseInARealBoxAndAPageCheckStaysPending) {
  usePrivateDisplay();
  servePackage("plain.zip");
  serveRelease("0.0.2", "plain.zip");
  auto client = startUpdaterClient("prompt");
  const std::string main = windowId(*client);
  watchStatuses(*client);

  // Nobody has asked yet: in the prompt flow the client checks by itself at start.
  auto first = boxes(*client, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["title"], "A new version of ZELVOR经销商端 is available! ");
  EXPECT_EQ(first[0]["text"], std::string("ZELVOR经销商端 0.0.2 is now available -- you have 0.0.1.\n\n") +
                                  "Would you like to install it now?\n\nRelease Notes:\n" + kNotes);
  EXPECT_EQ(plainLabels(first[0]), kYesNo);
  EXPECT_EQ(first[0]["icon"], "info");
  EXPECT_EQ(first[0]["owner"], main);

  // The page asks too: a box of its own, and a promise that never settles.
  start(*client, "check", "__HOST__.updater.checkUpdate()");
  auto both = boxes(*client, 2);
  ASSERT_EQ(both.size(), 2u);
  // Each box is focused by its own window id, so it does not matter which of the two came first.
  // Escape counts as No.
  press(both[0], "Escape");
  press(both[1], "Escape");
  ASSERT_TRUE(boxes(*client, 0).empty());
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('greet', { name: 'x' })"))["resolved"], true);
  EXPECT_FALSE(settledYet(*client, "check"));
  EXPECT_TRUE(reports(*client, "status").empty());  // No sends nothing
  // Declining must stop before the download, so the package was never requested.
  EXPECT_TRUE(server_->requestsUnder("/plain.zip").empty());
}

TEST_F(UpdateFlowWindowTest, PromptFailuresReachThePageAsErrorsWithoutABox) {
  servePackage("plain.zip");
  serveRelease("0.0.1", "plain.zip");
  struct Case {
    std::string endpoint;
    Json outcome;  // null: the check stays pending
  };
  const std::vector<Case> cases = {
      {server_->url("/status/204/x"), rejected("No updates available")},
      {"https://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/x",
       rejected("Could not fetch a valid release JSON from the remote")},
      {server_->url("/release.json"), nullptr},  // the running version: no box, no event
      // Hostile answers: a megabyte that decodes to a gigabyte, a body without end.
      {server_->url("/bomb/gzip/1024"), rejected("Host API error: Network Error: the answer is larger than 4 MiB")},
      {server_->url("/endless"), rejected("Host API error: Network Error: the answer is larger than 4 MiB")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    cursor_ = 0;
    auto client = startUpdaterClient("prompt", c.endpoint);
    if (c.outcome.is_null()) {
      start(*client, "check", "__HOST__.updater.checkUpdate()");
      EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('greet', { name: 'x' })"))["resolved"], true);
      EXPECT_FALSE(settledYet(*client, "check"));
    } else {
      EXPECT_EQ(outcomeOf(settle(*client, "__HOST__.updater.checkUpdate()")), c.outcome);
      // The client is still up and answering.
      EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('greet', { name: 'x' })"))["resolved"], true);
    }
    EXPECT_TRUE(boxes(*client, 0).empty());
  }
}

TEST_F(UpdateFlowWindowTest, PromptYesThenAFailedDownloadSendsTheErrorAndNoBox) {
  usePrivateDisplay();
  // No package of this name is served: the release is offered as usual, and the download then gets
  // a 404.
  serveRelease("0.0.2", "missing.zip");
  auto client = startUpdaterClient("prompt");
  watchStatuses(*client);
  acceptOffer(*client);
  if (HasFatalFailure()) return;
  auto error = nextReport(*client, "status");
  ASSERT_TRUE(error);
  // The next status is already the error; unlike the page-driven flow, no PENDING comes before it.
  EXPECT_EQ(*error, status("ERROR", "Network error: Download request failed with status: 404 Not Found"));
  EXPECT_TRUE(boxes(*client, 0).empty());
  EXPECT_TRUE(reports(*client, "progress").empty());
}

TEST_F(UpdateFlowWindowTest, PageDrivenFlowChecksAndInstallsThroughEvents) {
  const std::uint64_t size = servePackage("plain.zip");
  serveRelease("0.0.2", "plain.zip");
  auto client = startUpdaterClient("events");
  watchStatuses(*client);
  // The date is rewritten on its way to the page: "2023-06-01T08:00:00Z" arrives as "2023-06-01
  // 8:00:00.0 +00:00:00", the hour without its leading zero.
  EXPECT_EQ(
      outcomeOf(settle(*client, "__HOST__.updater.checkUpdate()")),
      resolved({{"manifest", {{"version", "0.0.2"}, {"date", "2023-06-01 8:00:00.0 +00:00:00"}, {"body", kNotes}}},
                {"shouldUpdate", true}}));
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST__.updater.installUpdate()")), resolved(nullptr));
  EXPECT_EQ(reports(*client, "status"), (std::vector<Json>{status("PENDING"), status("DOWNLOADED"), status("DONE")}));
  std::uint64_t received = 0;
  // The number of chunks is left open. Each report must name the full size, and the chunk lengths
  // together must give exactly that size.
  for (const auto& progress : reports(*client, "progress")) {
    EXPECT_EQ(progress["contentLength"], size);
    received += progress["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, size);

  // A package signed with another key: the page's promise rejects with the verifier's text.
  servePackage("other.zip");
  // The client got primaryKey() as its --pubkey, so the key id in this signature does not match.
  // The new check comes first so that the install works on 0.0.3.
  serveRelease("0.0.3", "other.zip", test::otherKey());
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST__.updater.checkUpdate()"))["value"]["shouldUpdate"], true);
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST__.updater.installUpdate()")),
            rejected("Verify signature error: UnexpectedKeyId"));
  // The three statuses of the first install are still in the list, so only the last one is
  // compared.
  EXPECT_EQ(reports(*client, "status").back(), status("ERROR", "Verify signature error: UnexpectedKeyId"));
}

TEST_F(UpdateFlowWindowTest, InactiveUpdaterIgnoresThePage) {
  servePackage("plain.zip");
  serveRelease("0.0.2", "plain.zip");
  auto client = startUpdaterClient("");
  start(*client, "check", "__HOST__.updater.checkUpdate()");
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('greet', { name: 'x' })"))["resolved"], true);
  EXPECT_FALSE(settledYet(*client, "check"));
  // Not even release.json was fetched, so an inactive updater does not check at start either.
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(UpdateFlowWindowTest, AnExecutableInstallerIsStartedWithoutArgumentsAndTheClientEnds) {
  usePrivateDisplay();
  // Mode 0755 lets the system run the script whatever its name ends in; the test with 0644 shows
  // the other case.
  servePackage("installer.zip", {{"setup.exe", kInstallerStandIn, false, 0755}});
  serveRelease("0.0.2", "installer.zip");
  auto client = startUpdaterClient("prompt");
  acceptOffer(*client);
  if (HasFatalFailure()) return;
  EXPECT_EQ(client->waitForExit(), 0) << client->stderrText();
  // The installer outlives the client that started it, so its record may appear only after the
  // client has exited.
  ASSERT_TRUE(test::waitUntil([&] { return !installerCalls().empty(); }));
  const auto calls = installerCalls();
  ASSERT_EQ(calls[0].size(), 1u) << "arguments given to the installer";
  const fs::path installer = calls[0][0];
  EXPECT_EQ(installer.filename(), "setup.exe");
  // The installer sits in a folder of its own one level below TMPDIR, as in
  // tmp/.tmpXXXX/setup.exe.
  EXPECT_EQ(installer.parent_path().parent_path(), fs::path(tmp_));
  EXPECT_TRUE(installer.parent_path().filename().string().starts_with(".tmp"));
  EXPECT_TRUE(client->linesStartingWith("exit ").empty()) << "ended at once, not through the loop";
}

TEST_F(UpdateFlowWindowTest, RestartOnYesStartsANewClientWithTheSameArguments) {
  usePrivateDisplay();
  servePackage("plain.zip");
  serveRelease("0.0.2", "plain.zip");
  auto client = startUpdaterClient("prompt");
  acceptOffer(*client);
  if (HasFatalFailure()) return;
  // The offer box just answered may still be mapped, so waiting for one box is not enough; the
  // title decides.
  const Json restart = boxTitled(*client, "Ready to Restart");
  ASSERT_FALSE(restart.is_null());
  EXPECT_EQ(restart["text"], "The installation was successful, do you want to restart the application now?");
  EXPECT_EQ(plainLabels(restart), kYesNo);
  EXPECT_EQ(restart["icon"], "info");
  const std::string first = client->linesStartingWith("process ").at(0);
  press(restart, "Return");

  // The new client shares the old one's output: its own "process" line follows the first.
  auto second = client->waitForLine("process ", 1);
  ASSERT_TRUE(second) << client->stderrText();
  // For "process 4711\t--origin\t..." stoi stops at the tab and gives 4711, while argsOf keeps
  // everything from the tab on, so the two lines can be compared without their pids.
  const auto pidOf = [](const std::string& line) { return static_cast<pid_t>(std::stoi(line.substr(8))); };
  const auto argsOf = [](const std::string& line) { return line.substr(line.find('\t')); };
  // Noted before the checks below, so TearDown ends the new client even if one of them stops the
  // test.
  restarted_.push_back(pidOf(*second));
  EXPECT_NE(pidOf(*second), pidOf(first));
  EXPECT_EQ(argsOf(*second), argsOf(first));
  EXPECT_NE(argsOf(first).find("--updater\tprompt"), std::string::npos) << first;

  // The new client comes up; the old one's status is read once the new one,
  // holding the same output, has gone too.
  auto lines = client->lines();
  // The old client printed a "ready" line too; searching from the second "process" line finds the
  // new client's.
  const auto secondAt = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), *second) - lines.begin());
  EXPECT_TRUE(client->waitForLine("ready ", secondAt)) << client->stderrText();
  ::kill(pidOf(*second), SIGKILL);
  // The pid may be given to another process once this one is gone, so TearDown must not signal it
  // again.
  restarted_.clear();
  EXPECT_EQ(client->waitForExit(), 0) << client->stderrText();
  EXPECT_TRUE(client->linesStartingWith("exit ").empty()) << "ended at once, not through the loop";
}

TEST_F(UpdateFlowWindowTest, AnInstallerThatCannotStartLeavesTheClientRunningSilently) {
  usePrivateDisplay();
  // Without the execute bit the system refuses to start the script, so the package installs but
  // its installer does not run.
  servePackage("unstartable.zip", {{"setup.exe", kInstallerStandIn, false, 0644}});
  serveRelease("0.0.2", "unstartable.zip");
  auto client = startUpdaterClient("prompt");
  watchStatuses(*client);
  acceptOffer(*client);
  if (HasFatalFailure()) return;
  // Waiting for this line first makes the checks below look at the client after the failed start,
  // not before it.
  EXPECT_TRUE(client->waitForStderr("installer failed to start: ")) << client->stderrText();
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('greet', { name: 'x' })"))["resolved"], true);
  EXPECT_TRUE(boxes(*client, 0).empty());  // no restart box
  EXPECT_TRUE(reports(*client, "status").empty());
  EXPECT_TRUE(installerCalls().empty());
}

}  // namespace
}  // namespace zelvor::e2e

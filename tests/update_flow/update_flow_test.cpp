// The update flows without a display: the real bridge host with the page's
// scripts running in JavaScriptCore, the real updater against the HTTPS test
// server, real minisign signatures, and question boxes the test answers
// through the platform seam.
#include "updater/update_flow.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "bridge/support/bridge_host.hpp"
#include "updater/base64.hpp"
#include "updater/support/https_test_server.hpp"
#include "updater/support/install_fixtures.hpp"
#include "updater/support/shared_server_test.hpp"
#include "updater/update_check.hpp"
#include "updater/update_payloads.hpp"
#include "updater/update_platform.hpp"

namespace zelvor::updater {
namespace {

namespace fs = std::filesystem;
using bridge::Json;
using test::HttpsTestServer;
using test::TempDir;

// Double quotes, a bare line feed and a carriage return with line feed: the notes must come
// through JSON, the bridge and the question box without one of them being escaped twice or
// normalised.
constexpr const char* kNotes = "Fixes \"quotes\"\nand line\r\nbreaks";

// Runs a flow on a thread of its own while the test's thread, the UI thread,
// serves the page and the boxes; `finish` waits for the flow's end and then
// delivers everything it posted.
class FlowThread {
 public:
  FlowThread(testing::BridgeHost& host, std::function<void()> flow)
      : host_(host), thread_([this, flow = std::move(flow)] {
          // The flag is set before the empty task is posted, so the pump that this task wakes
          // already finds the flow ended.
          flow();
          done_ = true;
          (void)host_.core().postToUiThread([] {});  // wakes the pump
        }) {}
  // An ASSERT that fails leaves the test early with the flow still running, and destroying a
  // joinable std::thread would terminate the whole test program. After an explicit finish() the
  // thread is no longer joinable and nothing happens here.
  ~FlowThread() {
    if (thread_.joinable()) finish();
  }
  // Returns whether the flow was seen to end while pumping. The thread is joined in either case.
  bool finish() {
    // A box the test left open would hold the flow forever: answer it No.
    const bool ended = host_.pumpUntil([&] {
      for (auto& box : host_.openBoxes)
        if (box && !done_) std::exchange(box, nullptr)(false);
      return done_.load();
    });
    thread_.join();
    // Only after the join can the flow post nothing more, so this last pump has to come second.
    host_.pumpOnce();
    return ended;
  }

 private:
  testing::BridgeHost& host_;
  std::atomic<bool> done_{false};
  // Declared last because members are initialised in order of declaration and the thread starts
  // running at once: host_ and done_ must exist before it does.
  std::thread thread_;
};

// Tests put their files on the server, call start() for a host and a recording page, and then run
// a flow directly in a FlowThread or let startUpdater() attach the updater. What the page saw is
// read through seen() and statuses(), what the loop saw through notifications_.
class UpdateFlowTest : public test::SharedServerTest {
 protected:
  // The prefix begins with a slash, as the URL below needs it. Here the slash must go, because
  // joining an absolute path with operator/ would discard root_.
  static fs::path served(const std::string& name) { return root_.path() / (prefix().substr(1) + "/" + name); }
  static std::string url(const std::string& name) { return server_.url(prefix() + "/" + name); }

  // A release description in the per-platform form for this build's platform.
  static void serveRelease(const std::string& version, const std::string& package,
                           std::optional<std::string> notes = kNotes,
                           std::optional<std::string> pubDate = "2023-06-01T16:30:00.250+08:00",
                           const test::MinisignKey& key = test::primaryKey()) {
    Json release{{"version", version}};
    if (notes) release["notes"] = *notes;
    if (pubDate) release["pub_date"] = *pubDate;
    std::string signature = "c2ln";
    // The signature is made from the bytes on disk, so a package has to be served before its
    // release. A package that was not served keeps the fixed text above, which is enough for a
    // test that ends at the failed download.
    if (fs::exists(served(package))) signature = encodeBase64(key.sign(served(package)));
    release["platforms"][UpdatePlatform::ofThisBuild().key()] = {{"url", url(package)}, {"signature", signature}};
    test::writeWholeFile(served("release.json"), release.dump());
  }

  // A package whose top level holds no installer.
  static std::uint64_t servePackage(const std::string& name, std::vector<test::ZipEntrySpec> entries = {}) {
    if (entries.empty()) entries = {{"readme.txt", std::string(100000, 'r'), false, 0644}};
    const std::string zip = test::zipWithPython(entries);
    test::writeWholeFile(served(name), zip);
    // The size of the archive, not of its entries: this is the number the progress events must
    // report as contentLength.
    return zip.size();
  }

  // Each call replaces the host, so its questions, its open boxes and the page's record start
  // empty again. The new host is built before the old one is destroyed. notifications_ is not
  // cleared and keeps growing over several starts in one test.
  void start(bool showDialog, bool active = true, std::optional<std::string> endpoint = std::nullopt) {
    auto definition = testing::BridgeHost::testDefinition();
    definition->updater.active = active;
    definition->updater.showDialog = showDialog;
    definition->updater.endpoints = std::vector<Url>{Url::parse(endpoint.value_or(url("release.json"))).value()};
    // The trusted key is the primary one whatever key signed the release, so a release signed with
    // another key is what makes verification fail.
    definition->updater.publicKey = test::primaryKey().publicKeyBase64;
    definition->updater.extraCaFile = caFile();
    host_ = std::make_unique<testing::BridgeHost>(definition);
    host_->core().addLoopEventListener([this](const LoopEvent& event) {
      // Stored as a pair of name and payload, the same shape the page script pushes, so that both
      // records can be compared with a plain equality.
      if (auto* note = std::get_if<loop_event::UpdaterNotification>(&event))
        notifications_.push_back(Json::array({note->name, Json::parse(note->payloadJson)}));
    });
    // The page records every update event it is sent, in order.
    auto listening = host_->await(
        "(window.__seen = [], Promise.all(['host://update-status', 'host://update-available', "
        "'host://update-download-progress'].map(function (name) { return __HOST__.event.listen(name, "
        "function (e) { window.__seen.push([e.event, e.payload]) }) })))");
    // Waiting for all three listeners here means that no event of a flow started afterwards can
    // slip past the record.
    ASSERT_TRUE(listening.resolved) << listening.value;
  }

  // Both pointers share ownership, so the core and the bridge outlive any flow still holding the
  // app on its own thread.
  UpdaterApp app() { return {host_->core().shared_from_this(), host_->bridge().shared_from_this()}; }
  Json seen() { return Json::parse(host_->page().json("window.__seen")); }
  // Keeps the payloads of the status events in their order and drops the event names and all other
  // events.
  Json statuses() {
    Json only = Json::array();
    for (const auto& event : seen())
      if (event[0] == "host://update-status") only.push_back(event[1]);
    return only;
  }
  // Goes through the real statusPayload, whose exact JSON is pinned in the payload tests;
  // comparisons here are about which statuses came and in what order.
  static Json status(const char* value, std::optional<std::string> error = std::nullopt) {
    return statusPayload(value, error);
  }
  // A page promise left running; its state is read with `state`.
  void begin(const std::string& name, const std::string& expression) {
    (void)host_->page().run("window['" + name + "'] = 'pending'; (" + expression + ").then(function (v) { window['" +
                            name + "'] = { resolved: v === undefined ? null : v } }, function (e) { window['" + name +
                            "'] = { rejected: e } })");
  }
  // Gives the text "pending", or an object with "resolved" or "rejected". A promise resolved with
  // undefined reads as null, since JSON has no undefined.
  Json state(const std::string& name) { return Json::parse(host_->page().json("window['" + name + "']")); }
  // A full round trip through the bridge: what was queued before it has been handled.
  void roundTrip() { ASSERT_TRUE(host_->await("__HOST_INVOKE__('greet', { name: 'x' })").resolved); }

  // The loop's notifications once as many have arrived as the page saw
  // events: they are posted to the UI thread after each event is sent, so
  // they may trail the page.
  Json notificationsLike(const Json& pageEvents) {
    // Waits for at least as many notifications, not exactly as many, so a surplus one ends the
    // wait and is then caught by the caller's comparison.
    EXPECT_TRUE(host_->pumpUntil([&] { return notifications_.size() >= pageEvents.size(); }));
    return notifications_;
  }

  // Counts requests, not completed downloads: an answer of 404 would count too.
  std::size_t downloadsOf(const std::string& name) { return server_.requestsUnder(prefix() + "/" + name).size(); }

  std::unique_ptr<testing::BridgeHost> host_;
  Json notifications_ = Json::array();
};

TEST_F(UpdateFlowTest, PromptOffersTheReleaseExactlyAndNoSendsNothing) {
  servePackage("package.zip");
  serveRelease("0.0.2", "package.zip");
  start(true);
  FlowThread flow(*host_, [&] { checkWithPrompt(app()); });
  // The flow's thread is blocked on the box while this thread pumps; the box only opens because
  // the pump serves the UI thread.
  ASSERT_TRUE(host_->pumpUntil([&] { return host_->questions.size() == 1; }));
  const QuestionBoxRequest& offer = host_->questions[0];
  EXPECT_EQ(offer.title, "A new version of ZELVOR经销商端 is available! ");
  EXPECT_EQ(offer.message, std::string("ZELVOR经销商端 0.0.2 is now available -- you have 0.0.1.\n\n") +
                               "Would you like to install it now?\n\nRelease Notes:\n" + kNotes);
  EXPECT_EQ(offer.icon, QuestionBoxRequest::Icon::Info);
  EXPECT_FALSE(offer.buttonLabels.has_value());
  std::exchange(host_->openBoxes[0], nullptr)(false);
  ASSERT_TRUE(flow.finish());
  // Declining is no error and no status: neither the page nor the loop hears of the offer, and the
  // package is not requested.
  EXPECT_EQ(seen(), Json::array());
  EXPECT_EQ(notifications_, Json::array());
  EXPECT_EQ(downloadsOf("package.zip"), 0u);
}

TEST_F(UpdateFlowTest, PromptShowsNoBoxForAnyFailureAndReportsOnlyErrors) {
  struct Case {
    std::string name;
    std::string endpoint;  // a file name under the test's folder, or a whole URL
    Json statuses;
  };
  // The release offers 0.0.1, the version already running. That is no failure, so the second case
  // expects no status at all, while the other two expect one ERROR each.
  servePackage("package.zip");
  serveRelease("0.0.1", "package.zip");
  const std::vector<Case> cases = {
      {"server answers 204", server_.url("/status/204/x"), Json::array({status("ERROR", "No updates available")})},
      {"running version offered", "release.json", Json::array()},
      {"server unreachable", "https://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/x",
       Json::array({status("ERROR", "Could not fetch a valid release JSON from the remote")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(true, true, c.endpoint.starts_with("https://") ? c.endpoint : url(c.endpoint));
    FlowThread(*host_, [&] { checkWithPrompt(app()); }).finish();
    EXPECT_TRUE(host_->questions.empty());
    EXPECT_EQ(statuses(), c.statuses);
    // Equal counts mean that the page received nothing but those statuses.
    EXPECT_EQ(seen().size(), c.statuses.size());
  }
}

TEST_F(UpdateFlowTest, PromptYesThenAFailedDownloadReportsTheStatusAndShowsNoMoreBoxes) {
  // missing.zip is named in the release but never written to the server's folder, so the offer
  // appears as usual and the download then meets a 404.
  serveRelease("0.0.2", "missing.zip");
  start(true);
  FlowThread flow(*host_, [&] { checkWithPrompt(app()); });
  ASSERT_TRUE(host_->pumpUntil([&] { return host_->questions.size() == 1; }));
  std::exchange(host_->openBoxes[0], nullptr)(true);
  ASSERT_TRUE(flow.finish());
  // Still the one offer: neither an error box nor the restart box followed it.
  EXPECT_EQ(host_->questions.size(), 1u);
  // No PENDING, progress or DOWNLOADED in the prompt flow: only the failure.
  EXPECT_EQ(
      seen(),
      Json::array({Json::array({"host://update-status", status("ERROR",
                                                               "Network error: Download request failed with status: "
                                                               "404 Not Found")})}));
  const Json pageEvents = seen();
  EXPECT_EQ(notificationsLike(pageEvents), pageEvents);
}

// After a Yes the package decides what comes next. Without an installer inside, the flow asks
// about a restart; with one that cannot be started, it stops after a line on standard error. In
// both cases the page is told nothing.
TEST_F(UpdateFlowTest, PromptYesOfferRestartOnlyWhenThePackageHeldNoInstaller) {
  servePackage("plain.zip");
  // Unpacked without the execute bit, this installer cannot be started.
  servePackage("unstartable.zip", {{"setup.exe", "#!/bin/sh\nexit 0\n", false, 0644}});
  for (const std::string package : {"plain.zip", "unstartable.zip"}) {
    SCOPED_TRACE(package);
    serveRelease("0.0.2", package);
    start(true);
    ::testing::internal::CaptureStderr();
    FlowThread flow(*host_, [&] { checkWithPrompt(app()); });
    ASSERT_TRUE(host_->pumpUntil([&] { return host_->questions.size() == 1; }));
    std::exchange(host_->openBoxes[0], nullptr)(true);
    // Waiting for a second box makes sense only here, as the other package never opens one.
    if (package == "plain.zip") {
      ASSERT_TRUE(host_->pumpUntil([&] { return host_->questions.size() == 2; }));
      EXPECT_EQ(host_->questions[1].title, "Ready to Restart");
      EXPECT_EQ(host_->questions[1].message,
                "The installation was successful, do you want to restart the application now?");
      EXPECT_EQ(host_->questions[1].icon, QuestionBoxRequest::Icon::Info);
      // No: the application keeps running unchanged.
      std::exchange(host_->openBoxes[1], nullptr)(false);
    }
    ASSERT_TRUE(flow.finish());
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    // With no event to go by, the server's count is the proof that the package was really fetched.
    EXPECT_EQ(downloadsOf(package), 1u);
    if (package == "unstartable.zip") {
      // Abandoned: no restart box and no status, only the diagnostic.
      EXPECT_EQ(host_->questions.size(), 1u);
      EXPECT_TRUE(diagnostics.starts_with("installer failed to start: ")) << diagnostics;
    }
    EXPECT_EQ(seen(), Json::array());
  }
}

TEST_F(UpdateFlowTest, PromptFlowPageCheckShowsTheBoxAndItsPromiseStaysPending) {
  servePackage("package.zip");
  serveRelease("0.0.2", "package.zip");
  start(true);
  startUpdater(host_->core().shared_from_this(), host_->bridge().shared_from_this());
  // The check at start is held back until a page has loaded, so without this call the first box
  // would have to wait for the start-up delay.
  host_->window().onPageLoaded();
  // The check at start, then the page's own.
  ASSERT_TRUE(host_->pumpUntil([&] { return host_->questions.size() == 1; }));
  begin("check", "__HOST__.updater.checkUpdate()");
  ASSERT_TRUE(host_->pumpUntil([&] { return host_->questions.size() == 2; }));
  EXPECT_EQ(host_->questions[1].title, host_->questions[0].title);
  for (auto& box : host_->openBoxes) std::exchange(box, nullptr)(false);
  // The round trip comes after the answers, so a reply to the page's check would have arrived by
  // now. Without it "pending" could just mean that the test looked too early.
  roundTrip();
  EXPECT_EQ(state("check"), "pending");
  // Nothing listens for install requests in the prompt flow.
  begin("install", "__HOST__.updater.installUpdate()");
  roundTrip();
  EXPECT_EQ(state("install"), "pending");
  EXPECT_EQ(downloadsOf("package.zip"), 0u);
}

// The start-up check leaves the network alone until the first page has
// loaded, and goes ahead without one when no page ever loads.
TEST_F(UpdateFlowTest, PromptFlowStartupCheckWaitsForTheFirstPageLoadOrTheDelay) {
  servePackage("package.zip");
  serveRelease("0.0.2", "package.zip");
  // Counts over the whole test, as both blocks use the same server folder. That is why the second
  // block expects 2: one check from each.
  const auto checks = [&] { return server_.requestsUnder(prefix() + "/release.json").size(); };
  {
    SCOPED_TRACE("a page loads");
    start(true);
    // A delay of an hour cannot run out during the test, so the check seen below must come from
    // the page load.
    startUpdater(host_->core().shared_from_this(), host_->bridge().shared_from_this(), std::chrono::hours(1));
    roundTrip();
    EXPECT_EQ(checks(), 0u);
    host_->window().onPageLoaded();
    ASSERT_TRUE(host_->pumpUntil([&] { return host_->questions.size() == 1; }));
    EXPECT_EQ(checks(), 1u);
    // Later loads start nothing more.
    host_->window().onPageLoaded();
    std::exchange(host_->openBoxes[0], nullptr)(false);
    // Gives a second check, if the repeated page load had started one, the chance to show up in
    // the count.
    roundTrip();
    EXPECT_EQ(checks(), 1u);
  }
  {
    SCOPED_TRACE("no page ever loads");
    start(true);
    // No page load is signalled in this block, so only the 50 ms delay can start the check.
    startUpdater(host_->core().shared_from_this(), host_->bridge().shared_from_this(), std::chrono::milliseconds(50));
    ASSERT_TRUE(host_->pumpUntil([&] { return host_->questions.size() == 1; }));
    EXPECT_EQ(checks(), 2u);
    std::exchange(host_->openBoxes[0], nullptr)(false);
  }
}

TEST_F(UpdateFlowTest, PageDrivenCheckResolvesWithTheManifestOrUpToDate) {
  servePackage("package.zip");
  start(false);
  startUpdater(host_->core().shared_from_this(), host_->bridge().shared_from_this());
  struct Case {
    std::string version;
    std::optional<std::string> notes, pubDate;
    Json outcome;
  };
  // A leading "v" is dropped from the version, absent notes become an empty body and an absent
  // date becomes null. The last case offers the running version, so its answer has no manifest at
  // all.
  const std::vector<Case> cases = {
      {"0.0.2",
       kNotes,
       "2023-06-01T16:30:00.250+08:00",
       {{"manifest", {{"version", "0.0.2"}, {"date", "2023-06-01 16:30:00.25 +08:00:00"}, {"body", kNotes}}},
        {"shouldUpdate", true}}},
      {"v0.1.0",
       std::nullopt,
       std::nullopt,
       {{"manifest", {{"version", "0.1.0"}, {"date", nullptr}, {"body", ""}}}, {"shouldUpdate", true}}},
      {"0.0.1", kNotes, std::nullopt, {{"shouldUpdate", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    serveRelease(c.version, "package.zip", c.notes, c.pubDate);
    auto outcome = host_->await("__HOST__.updater.checkUpdate()");
    ASSERT_TRUE(outcome.settled);
    EXPECT_TRUE(outcome.resolved) << outcome.value;
    EXPECT_EQ(outcome.value, c.outcome);
  }
  // Three checks but one status: an update that was found is not reported as a status, only being
  // up to date is.
  EXPECT_EQ(statuses(), Json::array({status("UPTODATE")}));
  const Json pageEvents = seen();
  EXPECT_EQ(notificationsLike(pageEvents), pageEvents);

  // The host and its listener stay in use; a later check reads the release file afresh and rejects
  // with the parser's text.
  test::writeWholeFile(served("release.json"), "{\"version\": \"0.0.2\"}");
  auto broken = host_->await("__HOST__.updater.checkUpdate()");
  EXPECT_FALSE(broken.resolved);
  EXPECT_EQ(broken.value, "JSON error: the `url` field was not set on the updater response");
}

// The expected order is the availability from the check, PENDING, one or more progress events,
// DOWNLOADED and DONE.
TEST_F(UpdateFlowTest, PageDrivenInstallReportsEveryStepAndResolves) {
  const std::uint64_t size = servePackage("package.zip");
  serveRelease("0.0.2", "package.zip");
  start(false);
  startUpdater(host_->core().shared_from_this(), host_->bridge().shared_from_this());
  ASSERT_TRUE(host_->await("__HOST__.updater.checkUpdate()").resolved);
  auto installed = host_->await("__HOST__.updater.installUpdate()");
  ASSERT_TRUE(installed.settled);
  EXPECT_TRUE(installed.resolved) << installed.value;

  Json events = seen();
  // Five is the least possible, with a single progress event. The check also guards the fixed
  // indexes used below.
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events[0][0], "host://update-available");
  EXPECT_EQ(events[1], Json::array({"host://update-status", status("PENDING")}));
  // The chunks must add up to the whole archive, none larger than 16384 bytes. A package of 40000
  // bytes could come as 16384 + 16384 + 7232.
  std::uint64_t received = 0;
  std::size_t i = 2;
  for (; i < events.size() && events[i][0] == "host://update-download-progress"; ++i) {
    EXPECT_LE(events[i][1]["chunkLength"].get<std::uint64_t>(), 16384u);
    EXPECT_EQ(events[i][1]["contentLength"], size);
    received += events[i][1]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_GT(i, 2u);
  EXPECT_EQ(received, size);
  // Compares everything left after the progress events, so a further event at the end fails as
  // well.
  EXPECT_EQ(Json(std::vector<Json>(events.begin() + static_cast<std::ptrdiff_t>(i), events.end())),
            Json::array({Json::array({"host://update-status", status("DOWNLOADED")}),
                         Json::array({"host://update-status", status("DONE")})}));
  EXPECT_EQ(notificationsLike(events), events);
}

TEST_F(UpdateFlowTest, PageDrivenInstallWithABadSignatureRejectsWithTheVerifierText) {
  servePackage("package.zip");
  // Signed with a key other than the one start() configures. The package arrives complete, so
  // DOWNLOADED is still reported before the verifier refuses it.
  serveRelease("0.0.2", "package.zip", kNotes, std::nullopt, test::otherKey());
  start(false);
  startUpdater(host_->core().shared_from_this(), host_->bridge().shared_from_this());
  ASSERT_TRUE(host_->await("__HOST__.updater.checkUpdate()").resolved);
  auto installed = host_->await("__HOST__.updater.installUpdate()");
  ASSERT_TRUE(installed.settled);
  EXPECT_FALSE(installed.resolved);
  EXPECT_EQ(installed.value, "Verify signature error: UnexpectedKeyId");
  Json only = statuses();
  EXPECT_EQ(only, Json::array({status("PENDING"), status("DOWNLOADED"),
                               status("ERROR", "Verify signature error: UnexpectedKeyId")}));
  // The three statuses and the one availability event make four, so a fifth event can only be
  // progress.
  EXPECT_GT(seen().size(), only.size() + 1);  // progress events between PENDING and DOWNLOADED
}

// An install request made too early is not lost to the page: its promise stays open and settles
// with the statuses of whichever installation runs later.
TEST_F(UpdateFlowTest, PageDrivenInstallIsOneInstallationOfTheNewestVersionFound) {
  servePackage("first.zip");
  servePackage("second.zip");
  start(false);
  startUpdater(host_->core().shared_from_this(), host_->bridge().shared_from_this());

  // Before any check found an update nothing listens: the promise stays pending.
  begin("early", "__HOST__.updater.installUpdate()");
  roundTrip();
  EXPECT_EQ(state("early"), "pending");

  serveRelease("0.0.2", "first.zip");
  ASSERT_TRUE(host_->await("__HOST__.updater.checkUpdate()").resolved);
  serveRelease("0.0.3", "second.zip");
  ASSERT_TRUE(host_->await("__HOST__.updater.checkUpdate()").resolved);
  // Two successful checks would leave three listeners if each simply added its own; the second one
  // takes the place of the first.
  EXPECT_EQ(host_->bridge().hostListeners().size(), 2u);  // "host://update" and one install listener

  auto installed = host_->await("__HOST__.updater.installUpdate()");
  EXPECT_TRUE(installed.resolved) << installed.value;
  // Only the release found last is installed, and the one it replaced is never downloaded.
  EXPECT_EQ(downloadsOf("first.zip"), 0u);
  EXPECT_EQ(downloadsOf("second.zip"), 1u);
  Json only = statuses();
  EXPECT_EQ(only, Json::array({status("PENDING"), status("DOWNLOADED"), status("DONE")}));
  // The early request settles with the same installation's DONE.
  EXPECT_EQ(state("early"), Json({{"resolved", nullptr}}));
  // The install listener is gone once it has done its work, while the one that answers checks
  // remains.
  EXPECT_EQ(host_->bridge().hostListeners().size(), 1u);
}

// Covers both modes, with and without the dialog: an inactive updater registers no listener, so a
// page's check has nobody to answer it and the server sees no request.
TEST_F(UpdateFlowTest, NothingListensWhenTheUpdaterIsInactive) {
  servePackage("package.zip");
  serveRelease("0.0.2", "package.zip");
  for (const bool prompt : {true, false}) {
    start(prompt, false);
    startUpdater(host_->core().shared_from_this(), host_->bridge().shared_from_this());
    EXPECT_EQ(host_->bridge().hostListeners().size(), 0u);
    begin("check", "__HOST__.updater.checkUpdate()");
    roundTrip();
    EXPECT_EQ(state("check"), "pending");
  }
  EXPECT_EQ(server_.requestsUnder(prefix()).size(), 0u);
  EXPECT_TRUE(host_->questions.empty());
}

TEST_F(UpdateFlowTest, WithoutEndpointsThePromptEndsSilentlyAndAPageCheckIsAbandoned) {
  // Built by hand because start() always fills in an endpoint. Here the list is absent altogether.
  auto withoutEndpoints = testing::BridgeHost::testDefinition();
  withoutEndpoints->updater.endpoints.reset();
  testing::BridgeHost bare(withoutEndpoints);
  const UpdaterApp app{bare.core().shared_from_this(), bare.bridge().shared_from_this()};
  ::testing::internal::CaptureStderr();
  // The flow runs to its end within this statement, so all it writes falls between starting and
  // reading the capture.
  FlowThread(bare, [&] { checkWithPrompt(app); }).finish();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  FlowThread(bare, [&] { checkWithEvents(app); }).finish();
  // The same missing setting ends both flows without a box, but the page-driven one leaves a line
  // on standard error.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Something wrong with endpoints\n");
  EXPECT_TRUE(bare.questions.empty());
}

// The bridge host's events, except that emitting `name` first runs `fault`:
// something a flow calls throws in the middle of its work.
class FaultyEvents final : public bridge::HostEvents {
 public:
  FaultyEvents(std::shared_ptr<bridge::HostEvents> events, std::string name, std::function<void()> fault)
      : events_(std::move(events)), name_(std::move(name)), fault_(std::move(fault)) {}
  void postUpdaterNotification(std::string name, std::string payloadJson) override {
    events_->postUpdaterNotification(std::move(name), std::move(payloadJson));
  }
  std::uint32_t listenHost(std::string name, std::optional<std::string> label, HostHandler handler) override {
    return events_->listenHost(std::move(name), std::move(label), std::move(handler));
  }
  std::uint32_t onceHost(std::string name, std::optional<std::string> label, HostHandler handler) override {
    return events_->onceHost(std::move(name), std::move(label), std::move(handler));
  }
  void unlistenHost(std::uint32_t id) override { events_->unlistenHost(id); }
  void triggerHost(std::string name, std::optional<std::string> source, std::optional<std::string> payload) override {
    events_->triggerHost(std::move(name), std::move(source), std::move(payload));
  }
  Result<void> emitToAll(std::optional<std::string> source, const std::string& name, const Json& payload) override {
    if (name == name_) fault_();
    return events_->emitToAll(std::move(source), name, payload);
  }
  Result<void> emitToWindow(const std::string& target, std::optional<std::string> source, const std::string& name,
                            const Json& payload) override {
    return events_->emitToWindow(target, std::move(source), name, payload);
  }

 private:
  std::shared_ptr<bridge::HostEvents> events_;
  std::string name_;
  std::function<void()> fault_;
};

// A flow that throws ends as a failed flow does: the page gets an "ERROR"
// status with the exception's text, and the application goes on. The
// progress row throws inside the HTTP client's body callback.
TEST_F(UpdateFlowTest, AFlowThatThrowsEndsWithAnErrorStatus) {
  servePackage("package.zip");
  serveRelease("0.0.2", "package.zip");
  start(false);
  auto update = runCheck(host_->core().definition().updater, host_->core().definition().version);
  ASSERT_TRUE(update.has_value()) << update.error().text;
  struct Row {
    const char* name;
    const char* throwingEvent;
    std::function<void()> fault;
    bool install;
    Json statuses;
  };
  const Row rows[] = {
      {"check", "host://update-available", [] { throw std::bad_alloc(); }, false,
       Json::array({status("ERROR", "`out of memory`")})},
      {"install", "host://update-download-progress", [] { throw std::runtime_error("the page channel broke"); }, true,
       Json::array({status("PENDING"), status("ERROR", "`the page channel broke`")})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    (void)host_->page().run("window.__seen.length = 0");
    const UpdaterApp faulty{
        host_->core().shared_from_this(),
        std::make_shared<FaultyEvents>(host_->bridge().shared_from_this(), row.throwingEvent, row.fault)};
    ASSERT_TRUE(FlowThread(*host_, [&] {
                  if (row.install) {
                    installWithEvents(faulty, *update);
                  } else {
                    checkWithEvents(faulty);
                  }
                }).finish());
    EXPECT_EQ(statuses(), row.statuses);
  }
  // The page still reaches the host.
  roundTrip();
}

}  // namespace
}  // namespace zelvor::updater

// Events between the page and the host in the real window and web engine:
// window events as the page hears them, page emits, file drops, and the close
// button (the window manager's WM_DELETE_WINDOW) with and without a veto.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "e2e/support/bridge_page_fixture.hpp"

namespace zelvor::e2e {
namespace {

// Reports are read through the base class's single cursor, which only moves forward. A test must
// therefore ask for reports in the order in which the page sends them.
class PageEventsTest : public BridgePageTest {
 protected:
  // Registers `handlerJs` for `name` through the Event module and returns the listener id.
  std::uint64_t listenRaw(ChildProcess& client, const std::string& name, const std::string& handlerJs) {
    // The raw call is used because it returns the numeric listener id. `name` is quoted as a
    // JavaScript string, while `handlerJs` is pasted in as code and must be a function expression.
    Json outcome = settle(
        client, "__HOST_INVOKE__('host', { __hostModule: 'Event', message: { cmd: 'listen', event: " + jsString(name) +
                    ", windowLabel: null, handler: __HOST__.host.transformCallback(" + handlerJs + ") } })");
    EXPECT_EQ(outcome["resolved"], true) << outcome;
    // 0 stands for an answer that is not an unsigned number; the caller asserts against it.
    return outcome["value"].is_number_unsigned() ? outcome["value"].get<std::uint64_t>() : 0;
  }

  // The next report of `kind` whose value `wanted` accepts.
  std::optional<Json> nextReportWhere(ChildProcess& client, const std::string& kind,
                                      const std::function<bool(const Json&)>& wanted) {
    // Rejected reports are consumed, so a later search cannot find them again. The loop ends
    // without a value once nextReport gives up waiting.
    for (;;) {
      auto report = nextReport(client, kind);
      if (!report || wanted(*report)) return report;
    }
  }

  // Still open: a script sent after the close request runs in the page.
  bool pageAnswers(ChildProcess& client) {
    // When no outcome comes back, settle returns an object without "value"; reading that key then
    // yields null, which compares unequal to "alive".
    Json outcome = settle(client, "'alive'");
    return outcome["value"] == "alive";
  }
};

TEST_F(PageEventsTest, WindowEventsAndEmitsReachThePageListeners) {
  usePrivateDisplay();  // focus moves between X windows
  auto client = startBridgeClient();
  const std::string id = windowId(*client);

  const auto resizeId = listenRaw(*client, "host://resize", "function (e) { __report('resize', e) }");
  ASSERT_NE(resizeId, 0u);
  EXPECT_LT(resizeId, 1ull << 32);
  x({"xdotool", "windowsize", id, "800", "600"});
  // Reports of other widths may come first, so they are skipped until the requested 800 arrives.
  auto resized = nextReportWhere(*client, "resize", [](const Json& e) { return e["payload"]["width"] == 800; });
  ASSERT_TRUE(resized);
  // The whole event is compared, so an extra or missing member fails too. Json is the ordered
  // variant, which makes the order of the keys count as well.
  EXPECT_EQ(*resized, (Json{{"event", "host://resize"},
                            {"windowLabel", "main"},
                            {"payload", {{"width", 800}, {"height", 600}}},
                            {"id", resizeId}}));

  // Each registration is awaited before 'ready' is returned, so the window is moved and refocused
  // only when its listeners are in place.
  EXPECT_EQ(
      settle(
          *client,
          "(async function () { var w = __HOST__.window.getCurrent();"
          "  await w.onMoved(function (e) { __report('moved', [e.payload.x, e.payload.y]) });"
          "  await w.onFocusChanged(function (e) { __report('focus', e.payload) });"
          "  await __HOST__.event.listen('greeting', function (e) { window.__greeting = e; __report('greeting', e) });"
          "  return 'ready' })()")["value"],
      "ready");
  x({"xdotool", "windowmove", id, "10", "20"});
  EXPECT_TRUE(nextReportWhere(*client, "moved", [](const Json& p) { return p == Json{10, 20}; }));

  // The prefix "dragsource-ready " is 17 characters long; what follows it is the window id that
  // xdotool takes below. This second window exists here only to take the focus away.
  const std::string other = ask(*client, "dragsource 1740 100 /tmp", "dragsource-ready ").substr(17);
  ASSERT_FALSE(other.empty());
  x({"xdotool", "windowfocus", "--sync", other});
  EXPECT_TRUE(nextReportWhere(*client, "focus", [](const Json& p) { return p == false; }));
  x({"xdotool", "windowfocus", "--sync", id});
  EXPECT_TRUE(nextReportWhere(*client, "focus", [](const Json& p) { return p == true; }));

  // A page emit reaches the page's own listeners from "main"; one to a label
  // no window has is delivered nowhere and still answers null.
  const Json payload = Json::parse(R"({"q":"it's \"x\"","s":"</script>","l":"a\u2028b","e":"😀","n":[{"k":null}]})");
  // The payload is pasted into the script as a literal. Its quotes, closing script tag, U+2028 and
  // emoji would show up any escaping mistake on the way to the host and back.
  EXPECT_EQ(settle(*client, "__HOST__.event.emit('greeting', " + payload.dump() + ")")["value"], nullptr);
  // The delivery was queued before the reply: the listener has run by now.
  Json greeting = settle(*client, "window.__greeting")["value"];
  EXPECT_EQ(greeting["windowLabel"], "main");
  EXPECT_EQ(greeting["payload"], payload);
  // The pair tells a real null answer from a lost outcome, whose absent "value" would also read as
  // null.
  EXPECT_EQ(settle(*client,
                   "__HOST_INVOKE__('host', { __hostModule: 'Event', message: { cmd: 'emit', event: "
                   "'greeting', windowLabel: 'nowhere' } }).then(function (v) { return [v, 'done'] })")["value"],
            (Json{nullptr, "done"}));
  // One more round trip before counting: a stray delivery of the 'nowhere' emit would have been
  // printed by the time this reply is in.
  EXPECT_EQ(settle(*client, "__HOST__.event.emit('after')")["value"], nullptr);
  const auto all = client->lines();
  EXPECT_EQ(std::ranges::count_if(
                all, [](const std::string& line) { return line.find("\"kind\":\"greeting\"") != std::string::npos; }),
            1);
}

TEST_F(PageEventsTest, AListenerThatThrowsIsReportedAsUncaughtAndTheEmitStillAnswers) {
  auto client = startBridgeClient();
  // The delivery and the reply reach the page in one evaluation: the
  // listener's exception must neither swallow the reply nor go unreported.
  EXPECT_EQ(settle(*client,
                   "(async function () {"
                   "  window.onerror = function (message) { __report('uncaught', String(message)) };"
                   "  await __HOST__.event.listen('fault', function () { throw new Error('listener fault') });"
                   "  return 'ready' })()")["value"],
            "ready");
  EXPECT_EQ(settle(*client, "__HOST__.event.emit('fault').then(function (v) { return [v, 'answered'] })")["value"],
            (Json{nullptr, "answered"}));
  // Reported before the reply ran, so already printed.
  const auto all = client->lines();
  // Both the kind and the text must match, so an unrelated uncaught error is not counted. Exactly
  // one is wanted, since zero means a swallowed exception and two a doubled delivery.
  EXPECT_EQ(std::ranges::count_if(all,
                                  [](const std::string& line) {
                                    return line.find("\"kind\":\"uncaught\"") != std::string::npos &&
                                           line.find("listener fault") != std::string::npos;
                                  }),
            1);
}

TEST_F(PageEventsTest, ADragOfTwoFilesGivesTheirPathsAndOpensThemToTheScope) {
  usePrivateDisplay();
  auto client = startBridgeClient();
  const std::string first = temp_->path() + "/first file.txt";
  const std::string second = temp_->path() + "/second.txt";
  std::ofstream(first) << "1";
  std::ofstream(second) << "2";
  // The baseline: without it, "allowed" after the drop would not prove that the drop opened the
  // path.
  EXPECT_EQ(ask(*client, "scope " + first, "scope "), "scope denied " + first);
  EXPECT_EQ(settle(*client,
                   "__HOST__.window.getCurrent().onFileDropEvent(function (e) { __report('drop', e.payload) })"
                   ".then(function () { return 'ready' })")["value"],
            "ready");
  // A tab separates the paths because the first one contains a space.
  ASSERT_FALSE(ask(*client, "dragsource 1740 100 " + first + "\t" + second, "dragsource-ready ").empty());
  // The press lands 60 pixels right of and below the 1740 100 handed to the drag source.
  x({"xdotool", "mousemove", "1800", "160", "mousedown", "1"});
  // Twenty steps of 40 pixels, from 1760 down to 1000, since a drag begins and is tracked through
  // motion with the button held.
  for (int px = 1760; px >= 1000; px -= 40) x({"xdotool", "mousemove", std::to_string(px), "400"});
  // The hover is awaited before the button is released, so the drop happens only after the window
  // has taken notice of the drag.
  auto hover = nextReportWhere(*client, "drop", [](const Json& p) { return p["type"] == "hover"; });
  ASSERT_TRUE(hover);
  EXPECT_EQ((*hover)["paths"], (Json{first, second}));
  x({"xdotool", "mouseup", "1"});
  // Further hover reports may still be queued, so they are skipped by type.
  auto drop = nextReportWhere(*client, "drop", [](const Json& p) { return p["type"] == "drop"; });
  ASSERT_TRUE(drop);
  EXPECT_EQ((*drop)["paths"], (Json{first, second}));
  EXPECT_EQ(ask(*client, "scope " + first, "scope "), "scope allowed " + first);
  EXPECT_EQ(ask(*client, "scope " + second, "scope "), "scope allowed " + second);
}

// `registration` is a JavaScript expression that must settle to 'ready' once its listener is
// installed; `vetoed` says whether the window is expected to survive the close button.
struct CloseCase {
  std::string name;
  std::string registration;
  bool vetoed;
};

TEST_F(PageEventsTest, TheCloseButtonClosesUnlessAListenerBoundToTheWindowVetoesIt) {
  const std::vector<CloseCase> cases = {
      {"no listener", "'ready'", false},
      {"onCloseRequested",
       "__HOST__.window.getCurrent().onCloseRequested(function (e) { __report('close', e.event) }).then(function () { "
       "return 'ready' })",
       true},
      {"window-bound listen",
       "__HOST__.window.getCurrent().listen('host://close-requested', function (e) { __report('close', e.windowLabel) "
       "})"
       ".then(function () { return 'ready' })",
       true},
      {"listener for every window",
       "__HOST__.event.listen('host://close-requested', function (e) { __report('close', [e.event, e.payload]) })"
       ".then(function () { return 'ready' })",
       false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    cursor_ = 0;
    // The client lets the page finish what it was told before a close goes
    // ahead, so a listener that does not veto still reports what it heard.
    auto client = startClient({"--echo-command", "--settle-before-close"});
    ASSERT_TRUE(nextReport(*client, "loaded")) << client->stderrText();
    ASSERT_EQ(settle(*client, each.registration)["value"], "ready");
    std::size_t from = client->lineCount();
    client->send("wmdelete");
    ASSERT_TRUE(client->waitForLine("event close-requested", from));
    if (!each.vetoed) {
      auto exited = client->waitForExit();
      ASSERT_TRUE(exited);
      EXPECT_EQ(*exited, 0);
      if (each.name == "listener for every window") {
        auto heard = nextReport(*client, "close");
        ASSERT_TRUE(heard);
        EXPECT_EQ(*heard, (Json{"host://close-requested", nullptr}));
      }
      EXPECT_FALSE(client->linesStartingWith("event destroyed").empty());
      continue;
    }
    EXPECT_TRUE(nextReport(*client, "close"));
    EXPECT_TRUE(pageAnswers(*client));
    EXPECT_TRUE(client->linesStartingWith("event destroyed").empty());

    // The host still counts the window as listening after a reload.
    client->send("eval location.reload()");
    ASSERT_TRUE(nextReport(*client, "loaded"));
    from = client->lineCount();
    client->send("wmdelete");
    ASSERT_TRUE(client->waitForLine("event close-requested", from));
    EXPECT_TRUE(pageAnswers(*client));
    EXPECT_TRUE(client->linesStartingWith("event destroyed").empty());
  }
}

}  // namespace
}  // namespace zelvor::e2e

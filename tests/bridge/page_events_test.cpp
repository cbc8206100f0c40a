// Events between a page and the host: the Event module's commands, the
// host's records of page listeners, window events and the close veto, with
// the injected scripts running for real in a JavaScriptCore document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bridge/bridge_host.hpp"
#include "bridge/process_names.hpp"
#include "bridge/support/bridge_host.hpp"
#include "shell/app_core.hpp"
#include "shell/window.hpp"

namespace zelvor {
namespace {

using bridge::Json;
using testing::BridgeHost;

// Returns the text with its quotes, so callers paste the result straight into page code and add
// none of their own.
std::string jsString(const std::string& text) { return bridge::jsonStringLiteral(text); }

// An Event module call made the way the bundle makes it, with any keys.
std::string eventCall(const std::string& messageJs) {
  // The message is pasted in as JavaScript source and not quoted, so a caller can pass expressions
  // such as a handler registration, or odd values that the bundle itself would not send.
  return "__HOST_INVOKE__('host', { __hostModule: 'Event', message: " + messageJs + " })";
}

// Registers a raw listener for `name` under `label` (JS text) that pushes the
// envelope, copied, and its id onto window.__seen; the promise yields the id.
std::string recordingListen(const std::string& name, const std::string& labelJs, const std::string& tag = "") {
  // The label is JS text too: "null" registers for every window, "'main'" for one. The envelope is
  // copied through JSON because listeners share one object, and a later change to it would
  // otherwise alter what was recorded.
  return eventCall("{ cmd: 'listen', event: " + jsString(name) + ", windowLabel: " + labelJs +
                   ", handler: window.__HOST__.host.transformCallback(function (e) {"
                   " (window.__seen = window.__seen || []).push([" +
                   jsString(tag) + ", JSON.parse(JSON.stringify(e))]) }) }");
}

// The pump after the event lets queued UI work and page posts finish, so the caller can check
// results on the next line.
void raise(BridgeHost& host, WindowEvent event) {
  host.window().onWindowEvent(event);
  host.pumpOnce();
}

// The fallback to an empty array lets a test count zero calls; without it, a page whose listeners
// never ran would give "undefined", which does not parse as JSON.
Json seen(BridgeHost& host) {
  const std::string text = host.page().json("window.__seen || []");
  return Json::parse(text);
}

TEST(PageEvents, AResizeReachesTheListenerWithTheIdThatListenReturned) {
  BridgeHost host;
  auto listened = host.await(recordingListen("host://resize", "null"));
  ASSERT_TRUE(listened.resolved) << listened.value;
  ASSERT_TRUE(listened.value.is_number_unsigned());
  // The id must fit 32 bits, since the host side takes it as a uint32_t, as the unlisten test
  // below does.
  EXPECT_LE(listened.value.get<std::uint64_t>(), 0xFFFFFFFFull);
  EXPECT_TRUE(host.bridge().hasPageListener(host.window(), std::nullopt, "host://resize"));

  // Comparing the whole list also catches a second delivery or an extra key in the envelope, which
  // checks on single fields would miss.
  raise(host, window_event::Resized{{1600, 1000}});
  EXPECT_EQ(seen(host), Json::parse(R"([["", {"event":"host://resize","windowLabel":"main",
      "payload":{"width":1600,"height":1000},"id":)" +
                                    listened.value.dump() + "}]]"));
}

TEST(PageEvents, ListenersRunLastFirstOnOneEnvelopeAndFollowTheirLabel) {
  BridgeHost host;
  // Three raw listeners that differ in label only. The emit below comes from "main", so "any" and
  // "main" must run and "other" must stay silent.
  ASSERT_TRUE(host.await(recordingListen("ping", "null", "any")).resolved);
  ASSERT_TRUE(host.await(recordingListen("ping", "'main'", "main")).resolved);
  ASSERT_TRUE(host.await(recordingListen("ping", "'other'", "other")).resolved);
  ASSERT_TRUE(host.await("(async function () { window.__envelopes = [];"
                         "  await __HOST__.event.listen('ping', function (e) { __envelopes.push(e) });"
                         "  await __HOST__.event.listen('ping', function (e) { __envelopes.push(e) }) })()")
                  .resolved);
  auto emitted = host.await("__HOST__.event.emit('ping', { n: 1 })");
  ASSERT_TRUE(emitted.resolved) << emitted.value;
  EXPECT_EQ(emitted.value, nullptr);
  Json calls = seen(host);
  ASSERT_EQ(calls.size(), 2u) << calls;
  // "main" was registered after "any" and still comes first, which pins the order as last
  // registered, first run.
  EXPECT_EQ(calls[0][0], "main");
  EXPECT_EQ(calls[1][0], "any");
  EXPECT_EQ(calls[0][1]["windowLabel"], "main");
  EXPECT_EQ(calls[0][1]["payload"], Json::parse(R"({"n":1})"));
  // Strict equality shows that both bundle listeners got the same object, not two equal copies. A
  // handler that changes the envelope therefore changes it for the handlers that run after it.
  EXPECT_EQ(host.page().json("[__envelopes.length, __envelopes[0] === __envelopes[1]]"), "[2,true]");

  // Emitting to a label that no window has is a success with null. The count stays at 2, so even
  // the listener registered for every window does not hear an event aimed elsewhere.
  auto elsewhere = host.await(eventCall("{ cmd: 'emit', event: 'ping', windowLabel: 'nowhere', payload: 1 }"));
  ASSERT_TRUE(elsewhere.resolved) << elsewhere.value;
  EXPECT_EQ(elsewhere.value, nullptr);
  EXPECT_EQ(seen(host).size(), 2u);
}

TEST(PageEvents, NamesAndLabelsFollowTheRuleAndCannotLeaveTheirQuotes) {
  BridgeHost host;
  const std::string nameRule = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  const std::string labelRule = "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  struct Refused {
    std::string message;
    std::string text;
  };
  // These are C++ literals holding JS source, so escapes are read twice: the text with u2028
  // becomes a real line separator in the page, and the four backslashes end up as one. The third
  // label would close a quoted string and start a new statement if it were pasted unescaped.
  const std::vector<Refused> refused = {
      {"{ cmd: 'listen', event: 'a b', handler: 1 }", nameRule},
      {"{ cmd: 'listen', event: \"a'b\", handler: 1 }", nameRule},
      {"{ cmd: 'listen', event: 'ok', windowLabel: \"x');alert(1)//\", handler: 1 }", labelRule},
      {"{ cmd: 'unlisten', event: 'a\\u2028b', eventId: 1 }", nameRule},
      {"{ cmd: 'emit', event: 'ok', windowLabel: 'a\\\\b' }", labelRule},
  };
  // Taken after the host is set up, so the scan below covers just the scripts that these refused
  // calls caused.
  const std::size_t before = host.evaluated.size();
  for (const auto& each : refused) {
    auto outcome = host.await(eventCall(each.message));
    // A wait that runs out also yields an outcome, so this check tells a real refusal from a call
    // that was never answered.
    ASSERT_TRUE(outcome.settled) << each.message;
    EXPECT_FALSE(outcome.resolved) << each.message;
    EXPECT_EQ(outcome.value, each.text) << each.message;
  }
  // Nothing but replies was evaluated: no listener, removal or delivery script.
  const auto& processNames = bridge::processNames();
  // Listener, removal and delivery scripts are recognised by the registry name or the delivery
  // function's name in their text; a reply contains neither.
  for (std::size_t i = before; i < host.evaluated.size(); ++i) {
    EXPECT_EQ(host.evaluated[i].find(processNames.listenerRegistry), std::string::npos) << host.evaluated[i];
    EXPECT_EQ(host.evaluated[i].find(processNames.deliveryFunction), std::string::npos) << host.evaluated[i];
  }
  // The two refusals that used the valid name "ok" failed on the label, and must not have left a
  // half-made record under that name.
  EXPECT_FALSE(host.bridge().hasPageListener(host.window(), std::nullopt, "ok"));

  // The widest names the rule allows, Chinese and the empty name included.
  const std::vector<std::string> names = {"", "aZ09-/:_", "host://订单-状态/已发货_2", "__proto__", "ٱلعربية٣"};
  // "__proto__" is in the list because plain JavaScript objects treat that key specially, so a
  // registry keyed by event name has to cope with it.
  for (const std::string& name : names) {
    // Each name except the empty one doubles as its own label, so one round tries the text under
    // both rules. The empty name takes "main" instead, which makes its listener the one that the
    // emits from "main" can reach.
    const std::string label = name.empty() ? "main" : name;
    auto listened = host.await(recordingListen(name, jsString(label), name));
    ASSERT_TRUE(listened.resolved) << name << " " << listened.value;
    EXPECT_TRUE(host.bridge().hasPageListener(host.window(), label, name)) << name;
    auto emitted = host.await(eventCall("{ cmd: 'emit', event: " + jsString(name) + ", payload: 'p' }"));
    ASSERT_TRUE(emitted.resolved) << name << " " << emitted.value;
  }
  Json calls = seen(host);
  ASSERT_EQ(calls.size(), 1u) << calls;  // only the empty name's listener is bound to "main"
  EXPECT_EQ(calls[0][1]["event"], "");
  // A script broken by one of these names might fail inside the page without rejecting a call, so
  // the page's own exceptions and errors are checked as well.
  EXPECT_TRUE(host.page().exceptions.empty()) << ::testing::PrintToString(host.page().exceptions);
  EXPECT_TRUE(host.page().errors.empty()) << ::testing::PrintToString(host.page().errors);
}

TEST(PageEvents, OnceAndUnlistenLeaveNoRecordOnEitherSide) {
  BridgeHost host;
  auto& bridge = host.bridge();
  auto once = host.await(
      "(async function () { window.__onceCalls = 0;"
      "  await __HOST__.event.once('tick', function () { __onceCalls++ });"
      "  await __HOST__.event.emit('tick'); await __HOST__.event.emit('tick'); return __onceCalls })()");
  ASSERT_TRUE(once.resolved) << once.value;
  // The page code awaits its own calls but not the removal that once triggers, so the host's
  // record may disappear a little later; hence the wait instead of a direct check.
  ASSERT_TRUE(host.pumpUntil([&] { return !bridge.hasPageListener(host.window(), std::nullopt, "tick"); }));
  // Two emits and one call: the listener was already out of the page's list when the second
  // delivery came.
  EXPECT_EQ(host.page().json("__onceCalls"), "1");

  auto listened = host.await(recordingListen("tock", "null"));
  ASSERT_TRUE(listened.resolved);
  const auto id = listened.value.get<std::uint32_t>();
  // The host keeps its records by window label. After the removal the entry for "main" is still
  // there and can be asked again; it just no longer holds this id.
  EXPECT_TRUE(bridge.pageListeners("main")->holds(id));
  auto removed = host.await(eventCall("{ cmd: 'unlisten', event: 'tock', eventId: " + std::to_string(id) + " }"));
  ASSERT_TRUE(removed.resolved) << removed.value;
  EXPECT_EQ(removed.value, nullptr);
  EXPECT_FALSE(bridge.pageListeners("main")->holds(id));
  EXPECT_FALSE(bridge.hasPageListener(host.window(), std::nullopt, "tock"));
  const auto& names = bridge::processNames();
  // The page keeps an empty array under the name after the last listener goes, so the length is 0
  // and the lookup does not fail.
  EXPECT_EQ(host.page().json("window[" + jsString(names.listenerRegistry) + "]['tock'].length"), "0");
  // An id nobody knows changes nothing and still succeeds.
  EXPECT_TRUE(host.await(eventCall("{ cmd: 'unlisten', event: 'tock', eventId: 12345 }")).resolved);
}

TEST(PageEvents, APayloadArrivesUnchangedAndInert) {
  BridgeHost host;
  ASSERT_TRUE(host.await(recordingListen("data", "null")).resolved);
  // Each entry is text that could break or run if a delivery script pasted it carelessly: both
  // kinds of quotes, a closing script tag, the separators U+2028 and U+2029, characters outside
  // the basic plane, and code. After parsing, "back" holds a literal backslash, u0041 and a final
  // backslash; one unescape too many would turn its start into "A".
  const Json payload = Json::parse(R"J({"quote":"it's \"quoted\"","html":"</script><script>window.__pwned=1</script>",
      "lines":"a\u2028b\u2029c","astral":"😀𝄞","code":"(()=>{window.__pwned=1})()","nested":[{"k":[1,2.5,null,true]}],
      "back":"\\u0041\\"})J");
  auto emitted = host.await("__HOST__.event.emit('data', " + payload.dump() + ")");
  ASSERT_TRUE(emitted.resolved) << emitted.value;
  Json calls = seen(host);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][1]["payload"], payload);
  // Had the script tag or the function text been executed, this global would be 1.
  EXPECT_EQ(host.page().json("window.__pwned"), "undefined");
}

TEST(PageEvents, APageEmitReachesHostListenersOfItsWindow) {
  BridgeHost host;
  std::vector<std::string> heard;
  // A host listener gets the payload as JSON text and not as a parsed value, and gets no value
  // when the page emits without a payload. "none" makes that second case visible in the list.
  host.bridge().listenHost("host://update-install", "main", [&](std::uint32_t, const std::optional<std::string>& p) {
    heard.push_back(p.value_or("none"));
  });
  // Same event name but another window: if the label were ignored, "other" would show up in the
  // list compared below.
  host.bridge().listenHost("host://update-install", "other",
                           [&](std::uint32_t, const std::optional<std::string>&) { heard.push_back("other"); });
  ASSERT_TRUE(host.await("__HOST__.event.emit('host://update-install', { a: [1] })").resolved);
  ASSERT_TRUE(host.await("__HOST__.event.emit('host://update-install')").resolved);
  EXPECT_EQ(heard, (std::vector<std::string>{R"({"a":[1]})", "none"}));
}

// One way for a page to deal with a close. The last field is compared with JSON text, so an
// expected string carries its own quotes, while "undefined" means that no handler ran.
struct CloseCase {
  std::string name;
  std::string registration;  // page code that registers what the case needs
  bool vetoed;
  std::string handlerRan;  // what window.__closeSeen holds afterwards
};

TEST(PageEvents, OnlyAListenerBoundToItsOwnWindowVetoesTheCloseAndTheVetoOutlivesAReload) {
  // The last case matters most: its handler does run, seen by the null payload, and yet the window
  // closes. Hearing the event and vetoing it are separate things, and the veto depends on the
  // label in the host's record.
  const std::vector<CloseCase> cases = {
      {"no listener", "Promise.resolve()", false, "undefined"},
      {"onCloseRequested",
       "__HOST__.window.getCurrent().onCloseRequested(function (e) { window.__closeSeen = e.event })", true,
       "\"host://close-requested\""},
      {"window-bound listen",
       "__HOST__.window.getCurrent().listen('host://close-requested', function (e) { window.__closeSeen = "
       "e.windowLabel })",
       true, "\"main\""},
      {"listener for every window",
       "__HOST__.event.listen('host://close-requested', function (e) { window.__closeSeen = e.payload })", false,
       "null"},
  };
  // A fresh host for each case, because a record left by an earlier case would veto the next one.
  for (const auto& each : cases) {
    BridgeHost host;
    ASSERT_TRUE(host.await(each.registration).resolved) << each.name;
    // The veto is shared with the event, so the test can still read the decision after the event
    // has been handled.
    auto veto = std::make_shared<Veto>();
    raise(host, window_event::CloseRequested{veto});
    // Waiting makes sense just where a handler is expected. In the case without one, the condition
    // would never hold and the test would sit until the long guard runs out.
    if (each.handlerRan != "undefined") {
      host.pumpUntil([&] { return host.page().json("window.__closeSeen") != "undefined"; });
    }
    EXPECT_EQ(veto->vetoed(), each.vetoed) << each.name;
    EXPECT_EQ(host.page().json("window.__closeSeen"), each.handlerRan) << each.name;

    // The new page registers nothing, so the same answer as before can come only from the host's
    // records, which a reload does not clear.
    host.reload();
    auto again = std::make_shared<Veto>();
    raise(host, window_event::CloseRequested{again});
    EXPECT_EQ(again->vetoed(), each.vetoed) << each.name << " after a reload";
  }
}

TEST(PageEvents, TheFollowUpCloseOfOnCloseRequestedIsRefused) {
  BridgeHost host;
  ASSERT_TRUE(
      host.await("__HOST__.window.getCurrent().onCloseRequested(function () { window.__asked = true })").resolved);
  // Replies to the registration above are left out of the search by starting here.
  const std::size_t before = host.evaluated.size();
  raise(host, window_event::CloseRequested{std::make_shared<Veto>()});
  // The handler ran and the bundle asked the host to close; the host said no.
  ASSERT_TRUE(host.pumpUntil([&] {
    // The refusal goes back to the page as a reply script, so its text can be found among the
    // evaluated scripts.
    for (std::size_t i = before; i < host.evaluated.size(); ++i)
      if (host.evaluated[i].find("window > close") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(host.page().json("window.__asked"), "true");
}

TEST(PageEvents, WindowEventsReachTheBundlesConvenienceFunctions) {
  BridgeHost host;
  // The push helper builds a handler that stores the whole payload under a kind. Size and position
  // handlers pick out their fields instead, which proves that the bundle passes them as named
  // properties.
  auto ready = host.await(
      "(async function () { var w = __HOST__.window.getCurrent(); window.__got = [];"
      "  var push = function (kind) { return function (e) { __got.push([kind, e.payload]) } };"
      "  await w.onResized(function (e) { __got.push(['resized', e.payload.width, e.payload.height]) });"
      "  await w.onMoved(function (e) { __got.push(['moved', e.payload.x, e.payload.y]) });"
      "  await w.onFocusChanged(push('focus')); await w.onFileDropEvent(push('drop'));"
      "  await w.onScaleChanged(push('scale')); await w.onThemeChanged(push('theme')) })()");
  ASSERT_TRUE(ready.resolved) << ready.value;
  raise(host, window_event::Resized{{800, 600}});
  raise(host, window_event::Moved{{-5, 7}});
  raise(host, window_event::Focused{false});
  raise(host, window_event::Focused{true});
  raise(host, window_event::FileDropHovered{{"/tmp/a"}, {1, 2}});
  raise(host, window_event::FileDropCancelled{});
  raise(host, window_event::ScaleFactorChanged{2.0, {2880, 1800}});
  raise(host, window_event::ThemeChanged{Theme::Dark});
  // The list also fixes the order of delivery and the exact payloads: the hover position {1, 2} is
  // not passed on, a cancelled drop has no paths, and the scale event carries the new size along
  // with the factor.
  EXPECT_EQ(Json::parse(host.page().json("__got")), Json::parse(R"([["resized",800,600],["moved",-5,7],
      ["focus",false],["focus",true],["drop",{"type":"hover","paths":["/tmp/a"]}],["drop",{"type":"cancel"}],
      ["scale",{"scaleFactor":2.0,"size":{"width":2880,"height":1800}}],["theme","dark"]])"));
}

TEST(PageEvents, DroppedPathsJoinTheFileSystemScopeBeforeTheDropEvent) {
  BridgeHost host;
  // The process id keeps test processes that run at the same time out of each other's folders.
  const auto folder = std::filesystem::temp_directory_path() / ("zelvor-drop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "inner");
  std::ofstream(folder / "a.txt") << "a";
  const std::string file = (folder / "a.txt").string();
  const std::string sub = (folder / "inner").string();
  const std::string missing = (folder / "missing").string();
  ASSERT_TRUE(
      host.await("__HOST__.window.getCurrent().onFileDropEvent(function (e) { window.__drop = e.payload })").resolved);
  auto& scope = host.core().state().fileSystemScope;
  // Checked before the drop, so the later permission can only come from the drop itself.
  EXPECT_FALSE(scope.isAllowed(file));
  // One file, one folder and one path that does not exist, because each is treated differently by
  // the scope.
  raise(host, window_event::FileDropped{{file, sub, missing}, {10, 10}});
  EXPECT_EQ(Json::parse(host.page().json("__drop")), (Json{{"type", "drop"}, {"paths", {file, sub, missing}}}));
  EXPECT_TRUE(scope.isAllowed(file));
  // A file grants exactly its own path; a longer path that merely starts with it stays refused.
  EXPECT_FALSE(scope.isAllowed(file + ".other"));
  // A folder grants its direct children, even one that does not exist yet, but nothing a level
  // deeper.
  EXPECT_TRUE(scope.isAllowed(sub + "/child.txt"));
  EXPECT_FALSE(scope.isAllowed(sub + "/deeper/child.txt"));
  // The missing path is still named in the event, yet grants nothing, neither for itself nor for
  // anything below it.
  EXPECT_FALSE(scope.isAllowed(missing));
  EXPECT_FALSE(scope.isAllowed(missing + "/x"));
  std::filesystem::remove_all(folder);
}

TEST(PageEvents, AWindowThatGoesIsPrunedFromTheOthersWindowListsAfterItsDestroyedEvent) {
  BridgeHost host(BridgeHost::testDefinition(), {"main", "second"});
  // This window does not come from the platform, so it has to be attached to the bridge and added
  // to the window list by hand.
  auto second = std::make_shared<Window>(host.core().weak_from_this(), "second");
  host.bridge().attachWindow(*second);
  host.core().windows().add(second);
  // The listener reads the length of the window list while it runs. That is how the test can tell
  // the order of event and pruning afterwards.
  ASSERT_TRUE(host.await("__HOST__.event.listen('host://destroyed', function (e) {"
                         " window.__destroyed = [e.windowLabel, __HOST_METADATA__.__windows.length] })")
                  .resolved);
  EXPECT_EQ(host.page().json("__HOST_METADATA__.__windows"), R"([{"label":"main"},{"label":"second"}])");

  WindowEvent destroyed = window_event::Destroyed{};
  // The raise helper always uses the main window, so the event is handed to the second one
  // directly and pumped here.
  second->onWindowEvent(destroyed);
  host.pumpOnce();
  // The event came first, the pruning after it.
  EXPECT_EQ(host.page().json("window.__destroyed"), R"(["second",2])");
  EXPECT_EQ(host.page().json("__HOST_METADATA__.__windows"), R"([{"label":"main"}])");
  // A destroyed window loses its whole entry, unlike a window whose last listener was removed,
  // which keeps an empty one.
  EXPECT_EQ(host.bridge().pageListeners("second"), nullptr);
  EXPECT_FALSE(host.core().windows().contains("second"));
}

}  // namespace
}  // namespace zelvor

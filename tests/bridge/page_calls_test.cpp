// The injected scripts and the host together: calls made by page code in a
// JavaScriptCore document, answered by the real dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>

#include "bridge/bridge_texts.hpp"
#include "bridge/process_names.hpp"
#include "bridge/support/bridge_host.hpp"

namespace zelvor {
namespace {

using bridge::allowlistRefusal;
using bridge::Json;
using bridge::moduleNotEnabled;
using testing::BridgeHost;

// Lets a name that holds quotes, backslashes or line separators be pasted into script source as
// one literal.
std::string jsString(const std::string& text) { return bridge::jsonStringLiteral(text); }

// The texts posted since the last call, parsed.
std::vector<Json> postedMessages(BridgeHost& host) {
  std::vector<Json> messages;
  // Parsing throws on malformed text, so a bad post fails the calling test instead of being
  // skipped.
  for (const std::string& text : host.page().takePosted()) messages.push_back(Json::parse(text));
  return messages;
}

TEST(PageCalls, GreetResolvesWithTheNameAsDataAndKeepsCmdOnTheCallersObject) {
  BridgeHost host;
  ASSERT_TRUE(host.page().exceptions.empty()) << ::testing::PrintToString(host.page().exceptions);
  // Values that would do damage if a name were pasted into a script as code: a closing script tag,
  // an expression that sets a global, escapes that must not be decoded twice, the separators
  // U+2028 and U+2029, and characters outside the basic plane. The empty name must count as
  // present, not as missing.
  const std::vector<std::string> names = {
      "Ada",
      "quote \" and ' apostrophe",
      "back\\slash \\\" \\u0041",
      "</script><script>window.__pwned = 1</script>",
      "line\u2028separator\u2029paragraph",
      "astral \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E",
      "(()=>{window.__pwned = 1})()",
      "",
  };
  for (const std::string& name : names) {
    // The argument object is kept on window so that the test can look at it after the call and see
    // what the invoke function wrote to it.
    auto outcome = host.await("(function () { window.__args = { name: " + jsString(name) +
                              " }; return __HOST_INVOKE__('greet', window.__args) })()");
    ASSERT_TRUE(outcome.settled) << name;
    EXPECT_TRUE(outcome.resolved) << name;
    EXPECT_EQ(outcome.value, bridge::greeting(name)) << name;
    // json returns serialized text, so a string result carries its own quotes.
    EXPECT_EQ(host.page().json("window.__args.cmd"), "\"greet\"");
  }
  // Two of the names would have set this global if they had run as code, so undefined shows that
  // they arrived as plain text.
  EXPECT_EQ(host.page().json("window.__pwned"), "undefined");
  EXPECT_TRUE(host.page().exceptions.empty());
}

struct Rejection {
  std::string expression;
  std::string text;
};

TEST(PageCalls, EveryRefusalReachesThePageAsARejection) {
  BridgeHost host;
  // Texts are compared in full. The plugin rows show how the name is cut out: plugin:fs|read|x
  // gives fs, a doubled prefix gives dialog, and a bare plugin: gives an empty name, hence the two
  // spaces. Module names match by exact case, so window is refused although Window exists. The
  // WebviewWindow row needs a wrapping promise because its constructor reports failure through an
  // event.
  const std::vector<Rejection> table = {
      {"__HOST_INVOKE__('nope')", "command nope not found"},
      {"__HOST_INVOKE__('host')", "command host not found"},
      {"__HOST_INVOKE__('plugin:fs|read|x')", "plugin fs not found"},
      {"__HOST_INVOKE__('plugin:plugin:dialog')", "plugin dialog not found"},
      {"__HOST_INVOKE__('plugin:')", "plugin  not found"},
      {"__HOST_INVOKE__('greet', {})",
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"__HOST_INVOKE__('greet', { name: 5 })",
       "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
      {"__HOST_INVOKE__('greet', { name: null })",
       "invalid args `name` for command `greet`: invalid type: null, expected a string"},
      // A module selector makes it a module call whatever `cmd` says.
      {"__HOST_INVOKE__('greet', { __hostModule: 'Event', message: { cmd: 'listen', event: 'a b', handler: 1 } })",
       "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {"__HOST_INVOKE__('host', { __hostModule: 'window', message: {} })", moduleNotEnabled("window")},
      {"__HOST__.fs.readTextFile('/etc/passwd')", moduleNotEnabled("Fs")},
      {"__HOST__.path.homeDir()", moduleNotEnabled("Path")},
      {"__HOST__.os.platform()", moduleNotEnabled("Os")},
      {"__HOST__.process.exit(1)", moduleNotEnabled("Process")},
      {"__HOST__.cli.getMatches()", moduleNotEnabled("Cli")},
      {"__HOST__.clipboard.readText()", moduleNotEnabled("Clipboard")},
      {"__HOST__.globalShortcut.unregisterAll()", moduleNotEnabled("GlobalShortcut")},
      {"__HOST__.http.fetch('https://example.com/')", moduleNotEnabled("Http")},
      {"__HOST__.app.show()", allowlistRefusal("app > show")},
      {"__HOST__.app.hide()", allowlistRefusal("app > hide")},
      {"__HOST__.dialog.open()", allowlistRefusal("dialog > open")},
      {"__HOST__.dialog.save()", allowlistRefusal("dialog > save")},
      {"__HOST__.dialog.message('m')", allowlistRefusal("dialog > message")},
      {"__HOST__.dialog.confirm('m')", allowlistRefusal("dialog > confirm")},
      {"new __HOST__.shell.Command('ls').execute()", allowlistRefusal("shell > execute or shell > sidecar")},
      {"new __HOST__.shell.Child(1).kill()", allowlistRefusal("shell > execute or shell > sidecar")},
      {"__HOST__.window.appWindow.setTitle('x')", allowlistRefusal("window > setTitle")},
      {"__HOST__.window.appWindow.setFocus()", allowlistRefusal("window")},
      {"__HOST__.window.appWindow.toggleMaximize()", allowlistRefusal("window > maximize and window > unmaximize")},
      {"__HOST__.window.appWindow.close()", allowlistRefusal("window > close")},
      {"__HOST__.window.getCurrent().setSize(new __HOST__.window.LogicalSize(1, 2))",
       allowlistRefusal("window > setSize")},
      {"new Promise(function (resolve) { new __HOST__.window.WebviewWindow('x').once('host://error', "
       "function (e) { resolve(Promise.reject(e.payload)) }) })",
       allowlistRefusal("window > create")},
      {"confirm('Sure?')", allowlistRefusal("dialog > confirm")},
      {"__HOST_INVOKE__(5)", "Error: Invalid argument type."},
      {"__HOST_INVOKE__('brokenText')", "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF"},
      // The bundle's invoke lets keys of the argument object win.
      {"__HOST__.invoke('greet', { name: 'x', cmd: 'other' })", "command other not found"},
  };
  for (const Rejection& row : table) {
    auto outcome = host.await(row.expression);
    // Settling is checked apart from the outcome: a refusal that got lost would leave the promise
    // pending, which is a different failure from a wrong text.
    ASSERT_TRUE(outcome.settled) << row.expression;
    EXPECT_FALSE(outcome.resolved) << row.expression;
    EXPECT_EQ(outcome.value, Json(row.text)) << row.expression;
  }
  // A refusal has to arrive through the promise alone; none of the rows may also leave an uncaught
  // exception in the page.
  EXPECT_TRUE(host.page().exceptions.empty()) << ::testing::PrintToString(host.page().exceptions);
}

TEST(PageCalls, AnsweredModuleCallsResolve) {
  BridgeHost host;
  // Mixes the bundle's wrappers with direct calls, including the form that takes a single object
  // holding cmd. In the Map row the numeric key 1 comes back as the string "1", because object
  // keys are strings.
  const std::vector<std::pair<std::string, Json>> table = {
      {"__HOST__.app.getName()", Json("ZELVOR经销商端")},
      {"__HOST__.app.getVersion()", Json("0.0.1")},
      {"__HOST__.app.getHostVersion()", Json("1.3.0")},
      {"__HOST__.notification.requestPermission()", Json("denied")},
      {"__HOST__.invoke('host', { __hostModule: 'Notification', message: { cmd: 'isNotificationPermissionGranted' } })",
       Json(false)},
      {"__HOST__.host.invoke('greet', { name: 'bundle' })", Json(bridge::greeting("bundle"))},
      {"__HOST_INVOKE__({ cmd: 'greet', name: 'object' })", Json(bridge::greeting("object"))},
      // Map values at any depth travel as plain objects.
      {"__HOST_INVOKE__('echo', { value: new Map([['a', new Map([[1, 'b']])], ['c', [new Map()]]]) })",
       Json::parse(R"({"a":{"1":"b"},"c":[{}]})")},
  };
  for (const auto& [expression, value] : table) {
    auto outcome = host.await(expression);
    ASSERT_TRUE(outcome.settled) << expression;
    EXPECT_TRUE(outcome.resolved) << expression;
    EXPECT_EQ(outcome.value, value) << expression;
  }
}

TEST(PageCalls, WithoutTheBundleTheCallPrimitivesStillWork) {
  auto definition = BridgeHost::testDefinition();
  // Changed before the host is constructed, since the host loads its page with the scripts that
  // this definition selects.
  definition->injectGlobalApi = false;
  BridgeHost host(definition);
  ASSERT_TRUE(host.page().exceptions.empty()) << ::testing::PrintToString(host.page().exceptions);
  // The __HOST__ object exists even without the bundle, but it carries the call primitives and not
  // modules such as app.
  EXPECT_EQ(host.page().json("typeof window.__HOST__.app"), "\"undefined\"");
  EXPECT_EQ(host.page().json("typeof window.__HOST__.transformCallback"), "\"function\"");
  // The call's own callback properties: those that appear while it is made.
  auto outcome = host.await(
      "(function () {"
      "  function callbacks() { return Object.getOwnPropertyNames(window).filter(function (n) { return "
      "/^_\\d+$/.test(n) }) }"
      "  var before = callbacks();"
      "  var call = __HOST_INVOKE__('greet', { name: 'core' });"
      "  window.__mine = callbacks().filter(function (n) { return before.indexOf(n) < 0 });"
      "  return call"
      "})()");
  ASSERT_TRUE(outcome.settled);
  EXPECT_TRUE(outcome.resolved);
  EXPECT_EQ(outcome.value, Json(bridge::greeting("core")));
  // Both are gone once the call has settled.
  EXPECT_EQ(host.page().json("window.__mine.length"), "2");
  // Testing with the in operator also catches a callback that was set to undefined but not
  // deleted.
  EXPECT_EQ(host.page().json("window.__mine.filter(function (n) { return n in window }).length"), "0");
}

TEST(PageCalls, AnUnreadableMessageWritesAJsonErrorAndLeavesTheCallPending) {
  BridgeHost host;
  // The page asks for the notification permission at startup, and that call holds callbacks of its
  // own. Waiting for its answer keeps them from vanishing between the two counts below.
  ASSERT_TRUE(host.pumpUntil([&] { return host.page().json("Notification.permission") == "\"denied\""; }));
  // Counts the window properties named with an underscore and digits, the form under which pending
  // calls keep their callbacks.
  auto countCallbacks = [&] {
    return host.page().json(
        "Object.getOwnPropertyNames(window).filter(function (k) { return /^_\\d+$/.test(k) }).length");
  };
  std::string before = countCallbacks();
  (void)host.page().run(
      "window.__settled = false; __HOST_INVOKE__({ cmd: 5 }).then(function () { __settled = true }, "
      "function () { __settled = true })");
  (void)host.page().run("window.ipc.postMessage('{\"cmd\":\"greet\",\"callback\":1}')");
  (void)host.page().run("window.ipc.postMessage('not json')");
  ASSERT_TRUE(host.pumpUntil([&] { return host.page().errors.size() >= 3; }));
  // The wait above accepts three or more; this pins the number to one error for each bad message
  // and protects the indexing below.
  ASSERT_EQ(host.page().errors.size(), 3u);
  // Compares the first 62 characters, which end inside the word that starts the position, so the
  // test does not depend on where the value stood in the posted text.
  EXPECT_EQ(host.page().errors[0].substr(0, 62), "JSON error: invalid type: integer `5`, expected a string at li");
  // Column 28 is the closing brace of the 28-character message, the point at which the missing
  // field becomes certain.
  EXPECT_EQ(host.page().errors[1], "JSON error: missing field `error` at line 1 column 28");
  EXPECT_EQ(host.page().errors[2], "JSON error: expected ident at line 1 column 1");
  // Neither handler ran: the message could not be read, so the host had no callback to answer
  // through.
  EXPECT_EQ(host.page().json("window.__settled"), "false");
  // The pending call still holds its success and error callbacks. The two raw posts bypassed the
  // invoke function and registered none, so the count grows by exactly two.
  EXPECT_EQ(std::stoi(countCallbacks()), std::stoi(before) + 2);
}

TEST(PageCalls, APageOnAnotherPortOrSchemeIsRemoteAndRefused) {
  BridgeHost host;
  const std::string see =
      " See https://dealer.zelvor.com/docs/desktop-bridge/remote-access and "
      "https://dealer.zelvor.com/docs/desktop-bridge/scopes";
  // Scheme and port both count towards being local: the same host on port 8443, or over http, is
  // treated as a remote page.
  for (const std::string url : {"https://dealer.zelvor.com:8443/dealer/", "http://dealer.zelvor.com/dealer/"}) {
    host.navigate(url);
    // A command, a module call and a plugin call get the same refusal. The plugin row shows that
    // the page's address is judged before the lookup, since an unknown plugin would otherwise be
    // reported as not found.
    for (const std::string expression :
         {"__HOST_INVOKE__('greet', { name: 'x' })", "__HOST__.app.getName()", "__HOST_INVOKE__('plugin:x')"}) {
      auto outcome = host.await(expression);
      ASSERT_TRUE(outcome.settled) << url;
      EXPECT_FALSE(outcome.resolved);
      EXPECT_EQ(outcome.value, "Scope not defined for window `main` and URL `" + url + "`." + see);
    }
  }
  // Path, query and fragment do not matter. Coming back after two refused pages also shows that
  // access is judged by the current address and that an earlier refusal does not stick.
  host.navigate("https://dealer.zelvor.com/elsewhere/page.html?q=1#top");
  auto local = host.await("__HOST_INVOKE__('greet', { name: 'back' })");
  EXPECT_TRUE(local.resolved);
}

// Needs a length of at least 5, because the subtraction is unsigned and would wrap below that.
std::string arrayJsonOfLength(std::size_t length) {
  // Two characters open the array and three close it, so a length of 10240 takes 10235 letters.
  return "[\"" + std::string(length - 5, 'q') + "'\"]";  // ends with a single quote
}

TEST(PageCalls, LongRepliesGoThroughTheOriginalParserAndArriveUnchanged) {
  BridgeHost host;
  for (std::size_t length : {10240u, 10241u, 50000u}) {
    Json value = Json::parse(arrayJsonOfLength(length));
    ASSERT_EQ(value.dump().size(), length);
    host.evaluated.clear();
    auto outcome = host.await("__HOST_INVOKE__('echo', { value: " + value.dump() + " })");
    ASSERT_TRUE(outcome.resolved) << length;
    EXPECT_EQ(outcome.value, value);
    // Other replies (the notification shim's query) may arrive meanwhile: find this one by its value.
    auto reply = std::ranges::find_if(host.evaluated,
                                      [](const std::string& s) { return s.find("qqqqqqqq") != std::string::npos; });
    ASSERT_NE(reply, host.evaluated.end());
    EXPECT_EQ(reply->find(jsString(bridge::processNames().jsonParser) + "]('") != std::string::npos, length > 10240)
        << length;
  }
  Json nested = {{"quote", "it's"}, {"escapes", "\\ \" \n \u2028"}, {"pad", std::string(11000, 'x')}};
  auto outcome = host.await("__HOST_INVOKE__('echo', { value: " + nested.dump() + " })");
  EXPECT_EQ(outcome.value, nested);
}

// A document that replaces JSON.parse sees nothing of a long reply or a long
// event payload (dropped paths, release notes), and still gets both whole.
TEST(PageCalls, APageThatReplacesJsonParseSeesNothingOfLongRepliesOrEvents) {
  BridgeHost host;
  (void)host.page().run(
      "window.__captured = []; var __parse = JSON.parse;"
      "JSON.parse = function (text) { __captured.push(String(text).length); return __parse(text) }");
  Json value = Json::parse(arrayJsonOfLength(20000));
  auto reply = host.await("__HOST_INVOKE__('echo', { value: " + value.dump() + " })");
  ASSERT_TRUE(reply.resolved);
  EXPECT_EQ(reply.value, value);

  ASSERT_TRUE(host.await("__HOST__.event.listen('notes', function (e) { window.__notes = e.payload })").resolved);
  ASSERT_TRUE(host.await("__HOST__.event.emit('notes', " + value.dump() + ")").resolved);
  ASSERT_TRUE(host.pumpUntil([&] { return host.page().json("window.__notes") != "undefined"; }));
  EXPECT_EQ(Json::parse(host.page().json("window.__notes")), value);
  EXPECT_EQ(host.page().json("__captured"), "[]");
  EXPECT_TRUE(std::ranges::any_of(host.evaluated, [](const std::string& script) {
    return script.find(jsString(bridge::processNames().jsonParser) + "]('[") != std::string::npos;
  })) << "the long values took the parser form";
}

// Whatever a module call throws is that call's failure: the page's promise is
// rejected with the exception's text and the host answers the next call.
TEST(PageCalls, AModuleCallThatThrowsIsRejectedWithTheExceptionsText) {
  BridgeHost host;
  const std::pair<std::function<void()>, const char*> rows[] = {
      {[] { throw std::runtime_error("the handler broke"); }, "the handler broke"},
      {[] { throw std::bad_alloc(); }, "out of memory"},
      {[] { throw 42; }, "an exception that is no std::exception"},
  };
  for (const auto& [fault, text] : rows) {
    SCOPED_TRACE(text);
    host.openFault = fault;
    auto outcome = host.await("__HOST__.shell.open('https://dealer.zelvor.com/')");
    ASSERT_TRUE(outcome.settled);
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.value, text);
  }
  host.openFault = nullptr;
  EXPECT_TRUE(host.await("__HOST__.shell.open('https://dealer.zelvor.com/')").resolved);
  EXPECT_EQ(host.openedUris.size(), 1u);
}

TEST(PageCalls, AReplyAfterAReloadWarnsInTheNewDocument) {
  BridgeHost host;
  host.pumpOnce();
  (void)host.page().run("__HOST__.app.getName()");
  host.deliverPosts();  // the module call is now a task
  // The reload discards the old document and its callbacks while the answer is still outstanding,
  // so the reply runs in a page that does not know its id.
  host.reload();
  ASSERT_TRUE(host.pumpUntil([&] { return !host.page().warnings.empty(); }));
  const std::string& warning = host.page().warnings.front();
  // The callback id differs from run to run, so the text is checked on both sides of it.
  EXPECT_TRUE(warning.starts_with("[HOST] Couldn't find callback id ")) << warning;
  EXPECT_TRUE(warning.ends_with(
      " in window. This happens when the app is reloaded while C++ is running an asynchronous operation."))
      << warning;
}

TEST(PageCalls, CallsInFlightNeverShareACallbackId) {
  // The counter starts at 1 and is halved downwards, which yields 0, 1, 1, 2, 2, 3, 3 and so on.
  // If two open calls took the same id, the later one would overwrite the earlier callback, whose
  // promise would then stay pending.
  BridgeHost host;
  // A random source that repeats every value once: the second draw of each
  // would be an id still in use by the call before. Ids are drawn 64 at a
  // time, so 64 calls take at least one whole block from it.
  (void)host.page().run(
      "var __next = 1; window.crypto.getRandomValues = function (array) {"
      " for (var i = 0; i < array.length; i++) array[i] = Math.floor(__next++ / 2); return array }");
  // A refused call is turned into text, so it shows up in the comparison below instead of
  // rejecting the whole batch.
  auto outcome = host.await(
      "Promise.all(Array.from({ length: 64 }, function (_, i) {"
      " return __HOST_INVOKE__('greet', { name: 'n' + i }).catch(function (e) { return 'refused ' + e }) }))");
  ASSERT_TRUE(outcome.settled) << "a call lost its callback to a later one";
  Json expected = Json::array();
  // Promise.all keeps the order of its input, so the answers line up with the index whatever order
  // the replies arrive in.
  for (int i = 0; i < 64; ++i) expected.push_back(bridge::greeting("n" + std::to_string(i)));
  EXPECT_EQ(outcome.value, expected);
}

TEST(PageCalls, BrowserFunctionsGoThroughTheBridge) {
  BridgeHost host;
  // Read before anything is pumped: the permission is still the initial default because the
  // startup query has not been answered yet.
  EXPECT_EQ(host.page().json("Notification.permission"), "\"default\"");
  ASSERT_TRUE(host.pumpUntil([&] { return host.page().json("Notification.permission") == "\"denied\""; }));
  // The assignment has to throw, and the expression returns the error's message so that the test
  // can read it.
  EXPECT_EQ(host.page().json("(function () { try { Notification.permission = 'granted' } catch (e) {"
                             " return e instanceof Error && e.message } })()"),
            "\"Readonly property\"");
  EXPECT_EQ(host.page().json("Notification.permission"), "\"denied\"");

  (void)host.page().takePosted();
  // The queue was emptied just before, so the startup messages are not counted. The replacement
  // alert returns at once and does not wait for a box to be closed.
  EXPECT_EQ(host.page().json("alert('hello')"), "undefined");
  (void)host.page().run("window.__options = { body: 'b' }; new Notification('t', window.__options)");
  auto messages = postedMessages(host);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["__hostModule"], "Dialog");
  EXPECT_EQ(messages[0]["message"], Json::parse(R"({"cmd":"messageDialog","message":"hello"})"));
  EXPECT_EQ(messages[1]["__hostModule"], "Notification");
  // The constructor's first argument travels inside the options, as title next to body.
  EXPECT_EQ(messages[1]["message"], Json::parse(R"({"cmd":"notification","options":{"body":"b","title":"t"}})"));
  // The title is written into the page's own options object, which is then frozen. The expression
  // yields the title only if the object is frozen, so one check covers both.
  EXPECT_EQ(host.page().json("Object.isFrozen(window.__options) && window.__options.title"), "\"t\"");
  EXPECT_EQ(host.page().logs, std::vector<std::string>{});  // the engine's own alert never ran
}

TEST(PageCalls, LinksWithTargetBlankOpenThroughShell) {
  BridgeHost host;
  (void)host.page().takePosted();
  // Dispatches a made-up click whose target is not a link but sits inside one, so the handler has
  // to climb through parentElement to find it. The result tells whether the handler took the click
  // away from the engine.
  auto click = [&](const std::string& href, const std::string& target) {
    (void)host.page().run("var link = { href: " + jsString(href) + ", target: " + jsString(target) +
                          ", matches: function (s) { return s === 'a' }, parentElement: null };"
                          "window.__click = { target: { matches: function () { return false }, parentElement: link },"
                          " prevented: false, preventDefault: function () { this.prevented = true } };"
                          "__testBody.dispatch('click', window.__click)");
    return host.page().json("window.__click.prevented") == "true";
  };
  EXPECT_TRUE(click("https://example.com/a", "_blank"));
  EXPECT_TRUE(click("mailto:dealer@example.com", "_blank"));
  // Without a _blank target the click is left to the engine, and so are an ftp address and an
  // empty one even with that target.
  EXPECT_FALSE(click("https://example.com/a", ""));
  EXPECT_FALSE(click("ftp://example.com/a", "_blank"));
  EXPECT_FALSE(click("", "_blank"));
  auto messages = postedMessages(host);
  // Of the five clicks, just the two that were prevented reached the host.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["cmd"], "host");
  EXPECT_EQ(messages[0]["__hostModule"], "Shell");
  EXPECT_EQ(messages[0]["message"], Json::parse(R"({"cmd":"open","path":"https://example.com/a"})"));
  EXPECT_EQ(messages[1]["message"]["path"], "mailto:dealer@example.com");
}

TEST(PageCalls, DragRegionsAskTheWindowModule) {
  BridgeHost host;
  (void)host.page().takePosted();
  // Dispatches a made-up mouse press. In DOM terms, buttons is 1 for the primary button and 2 for
  // the secondary, and detail is the click count. The result is true only if the handler both
  // prevented the default action and stopped other handlers.
  auto press = [&](bool marked, int buttons, int detail) {
    (void)host.page().run(std::string("window.__press = { target: { hasAttribute: function (a) { return ") +
                          (marked ? "a === 'data-host-drag-region'" : "false") +
                          " } }, buttons: " + std::to_string(buttons) + ", detail: " + std::to_string(detail) +
                          ", prevented: false, stopped: false, preventDefault: function () { this.prevented = true },"
                          " stopImmediatePropagation: function () { this.stopped = true } };"
                          "document.dispatch('mousedown', window.__press)");
    return host.page().json("window.__press.prevented && window.__press.stopped") == "true";
  };
  // A single primary press on a marked element starts dragging and a double press toggles
  // maximizing. The secondary button and an unmarked element are left alone and post nothing.
  EXPECT_TRUE(press(true, 1, 1));
  EXPECT_TRUE(press(true, 1, 2));
  EXPECT_FALSE(press(true, 2, 1));
  EXPECT_FALSE(press(false, 1, 1));
  auto messages = postedMessages(host);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["message"], Json::parse(R"({"cmd":"manage","data":{"cmd":{"type":"startDragging"}}})"));
  EXPECT_EQ(messages[1]["message"]["data"]["cmd"]["type"], "__toggleMaximize");
}

TEST(PageCalls, TheHostsGlobalsCannotBeReplacedByPageCode) {
  BridgeHost host;
  const auto& names = bridge::processNames();
  for (const std::string& global :
       {std::string("ipc"), std::string("__HOST_POST_MESSAGE__"), std::string("__HOST_METADATA__"),
        std::string("__HOST_PATTERN__"), std::string("__HOST_IPC__"), names.deliveryFunction, names.jsonParser}) {
    std::string get = "window[" + jsString(global) + "]";
    std::string before = host.page().json("typeof " + get + " + String(Object.keys(" + get + " || {}).length)");
    (void)host.page().run(get + " = 1; delete " + get);
    EXPECT_TRUE(host.page().run("Object.defineProperty(window, " + jsString(global) + ", { value: 2 })")) << global;
    EXPECT_EQ(host.page().json("typeof " + get + " + String(Object.keys(" + get + " || {}).length)"), before) << global;
    EXPECT_EQ(host.page().json("Object.getOwnPropertyDescriptor(window, " + jsString(global) + ").writable"), "false");
  }
  (void)host.page().run("__HOST_PATTERN__.pattern = 'isolation'");
  EXPECT_EQ(host.page().json("__HOST_PATTERN__"), R"({"pattern":"brownfield"})");
  EXPECT_EQ(host.page().json("Object.isFrozen(__HOST_IPC__)"), "true");
  EXPECT_EQ(host.page().json("__HOST_METADATA__"),
            R"({"__windows":[{"label":"main"}],"__currentWindow":{"label":"main"}})");
  // The two that page code may assign.
  EXPECT_EQ(host.page().json("Object.getOwnPropertyDescriptor(window, '__HOST__').writable"), "true");
  EXPECT_EQ(host.page().json("Object.getOwnPropertyDescriptor(window, '__HOST_INVOKE__').writable"), "true");
  EXPECT_EQ(names.deliveryFunction.size(), 36u);
  EXPECT_NE(names.deliveryFunction, names.listenerRegistry);
  EXPECT_NE(names.jsonParser, names.listenerRegistry);
  EXPECT_NE(names.jsonParser, names.deliveryFunction);
  EXPECT_EQ(names.deliveryFunction[14], '4');
}

TEST(PageCalls, MetadataListsTheKnownWindowsThenThisOne) {
  // The second argument gives the labels of windows that already exist. This page's own label,
  // main, is not among them and is added at the end.
  BridgeHost others(BridgeHost::testDefinition(), {"a", "b"});
  EXPECT_EQ(others.page().json("__HOST_METADATA__.__windows"), R"([{"label":"a"},{"label":"b"},{"label":"main"}])");
  // When the list already contains main, it keeps its place and is not added a second time.
  BridgeHost listed(BridgeHost::testDefinition(), {"main", "z"});
  EXPECT_EQ(listed.page().json("__HOST_METADATA__.__windows"), R"([{"label":"main"},{"label":"z"}])");
  // The bundle's window list has to agree with the metadata in both content and order.
  EXPECT_EQ(listed.page().json("__HOST__.window.getAll().map(function (w) { return w.label })"), R"(["main","z"])");
}

TEST(PageCalls, ThePageLoadNoticeIsPostedAndNeverAnswered) {
  BridgeHost host;
  // Looks through the posted texts without taking them, so the notice stays queued for the host to
  // handle in the pump below.
  auto found = std::ranges::find_if(
      host.page().posted, [](const std::string& text) { return Json::parse(text)["cmd"] == "__initialized"; });
  ASSERT_NE(found, host.page().posted.end());
  Json notice = Json::parse(*found);
  EXPECT_EQ(notice["cmd"], "__initialized");
  EXPECT_EQ(notice["url"], "https://dealer.zelvor.com/dealer/");
  // Gives the host its chance to answer; without it the checks below would pass simply because
  // nothing had been processed.
  host.pumpOnce();
  std::string id = std::to_string(notice["callback"].get<std::uint64_t>());
  // An answer would have removed the callback, so finding it still in place shows that none was
  // delivered.
  EXPECT_EQ(host.page().json("typeof window['_" + id + "']"), "\"function\"");
  // The closing quote is part of the search so that a longer id with the same first digits does
  // not match: an id of 12 must not be found in "_123".
  for (const std::string& script : host.evaluated) EXPECT_EQ(script.find("_" + id + "\""), std::string::npos);
}

TEST(PageCalls, TheDeliveryFunctionCallsMatchingListenersLastFirst) {
  BridgeHost host;
  // The test installs the listener registry itself under its run-time name, so the delivery
  // function can be tried without going through the Event module.
  const auto& names = bridge::processNames();
  (void)host.page().run(
      "window.__calls = [];"
      "Object.defineProperty(window, " +
      jsString(names.listenerRegistry) +
      ", { value: Object.create(null) });"
      "window[" +
      jsString(names.listenerRegistry) +
      "]['e'] = ["
      "{ id: 1, windowLabel: null, handler: function (e) { __calls.push([1, e.id, e.payload]) } },"
      "{ id: 2, windowLabel: 'other', handler: function (e) { __calls.push([2, e.id]) } },"
      "{ id: 3, windowLabel: 'main', handler: function (e) { __calls.push([3, e.id, e.windowLabel]) } }];"
      "window[" +
      jsString(names.deliveryFunction) +
      "]({ event: 'e', windowLabel: 'main', payload: { a: 'it\\'s' } });"
      "window[" +
      jsString(names.deliveryFunction) + "]({ event: 'none', windowLabel: 'main', payload: null })");
  // Listener 2 belongs to another window and is skipped, while the null label on listener 1
  // accepts any window. Running from the last entry gives 3 and then 1, and each handler sees its
  // own id on the event. The event without listeners adds nothing.
  EXPECT_EQ(host.page().json("__calls"), R"([[3,3,"main"],[1,1,{"a":"it's"}]])");
}

TEST(PageCalls, WindowObjectsKeepTheirLocalEventsInThePage) {
  BridgeHost host;
  // Emits three times. The first reaches both listeners, the second only the lasting one because
  // the other was good for a single event, and the third comes after stop and reaches neither.
  auto outcome = host.await(
      "(async function () {"
      "  var w = __HOST__.window.getCurrent(); var seen = [];"
      "  var stop = await w.listen('host://created', function (e) { seen.push(e) });"
      "  await w.once('host://created', function (e) { seen.push('once') });"
      "  await w.emit('host://created', { p: 1 }); await w.emit('host://created', 2); stop(); await "
      "w.emit('host://created', 3);"
      "  return seen })()");
  ASSERT_TRUE(outcome.resolved) << outcome.value;
  // The id of -1 marks an event that was delivered inside the page, in contrast to the listener
  // ids passed by the delivery function.
  EXPECT_EQ(outcome.value, Json::parse(R"([{"event":"host://created","id":-1,"windowLabel":"main","payload":{"p":1}},
      "once",{"event":"host://created","id":-1,"windowLabel":"main","payload":2}])"));
  EXPECT_EQ(host.page().json("__HOST__.event.HostEventName.STATUS_UPDATE"), "\"host://update-status\"");
  // Sorted so that the order of definition does not matter, and compared in full so that an added
  // module is noticed as well as a missing one.
  EXPECT_EQ(
      host.page().json("Object.keys(__HOST__).sort()"),
      R"(["app","cli","clipboard","dialog","event","fs","globalShortcut","host","http","invoke","notification","os","path","process","shell","transformCallback","updater","window"])");
}

}  // namespace
}  // namespace zelvor

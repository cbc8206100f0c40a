// The page bridge in the real web engine through the real window: calls,
// answers, refusals and error texts as the page sees them, links, reloads and
// the injected globals. The test page reports what it sees as calls of an
// unknown command, which the client prints as page messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "e2e/support/bridge_page_fixture.hpp"
#include "platform/gtk/engine_channel.hpp"

namespace zelvor::e2e {
namespace {

const std::string kSee =
    " See https://dealer.zelvor.com/docs/desktop-bridge/remote-access and "
    "https://dealer.zelvor.com/docs/desktop-bridge/scopes";
const std::string kAllowlist = " not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)";

TEST_F(BridgePageTest, CallsAnswersAndRefusalsReachThePage) {
  auto client = startBridgeClient();
  // Each name would break a different kind of careless quoting: quotes and a backslash inside a
  // string literal, a closing script tag, the two Unicode line separators plus a character outside
  // the basic plane, and plain script text. Each must come back unchanged inside the greeting.
  const std::vector<std::string> names = {"quote \" ' back\\slash", "</script><script>__pwned=1</script>",
                                          "sep\u2028\u2029 astral \xF0\x9F\x98\x80", "(()=>{__pwned=1})()"};
  for (const std::string& name : names) {
    EXPECT_EQ(outcomeOf(settle(*client, "(window.__args = { name: " + jsString(name) +
                                            " }, __HOST_INVOKE__('greet', window.__args))")),
              resolved("Hello, " + name + "! You've been greeted from C++!"));
  }
  // The argument object was stored in a global so it can be inspected after the call: the bridge
  // has written the command name into the caller's own object as cmd. An undefined __pwned shows
  // that neither of the names holding script was run.
  EXPECT_EQ(outcomeOf(settle(*client, "[window.__args.cmd, typeof window.__pwned]")), resolved({"greet", "undefined"}));

  // All rows run in order in one page. The row that assigns to the bridge's globals comes last,
  // because a successful overwrite would spoil each call after it. In "plugin  not found" the two
  // spaces are right: 'plugin:|x' has an empty plugin name between the colon and the bar, and the
  // message prints it as nothing.
  const std::vector<std::pair<std::string, Json>> table = {
      {"__HOST__.app.getName()", resolved("ZELVOR经销商端")},
      {"__HOST__.app.getVersion()", resolved("0.0.1")},
      {"__HOST__.app.getHostVersion()", resolved("1.3.0")},
      {"__HOST__.app.show()", rejected("'app > show'" + kAllowlist)},
      {"__HOST__.fs.readTextFile('x')",
       rejected("The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.")},
      {"__HOST__.window.appWindow.setTitle('x')", rejected("'window > setTitle'" + kAllowlist)},
      {"__HOST_INVOKE__('plugin:|x')", rejected("plugin  not found")},
      {"__HOST_INVOKE__('nope')", rejected("command nope not found")},
      {"__HOST_INVOKE__('greet')",
       rejected("invalid args `name` for command `greet`: command greet missing required key name")},
      {"__HOST_INVOKE__(5)", rejected("Error: Invalid argument type.")},
      {"confirm('sure?')", rejected("'dialog > confirm'" + kAllowlist)},
      {"alert('hi')", resolved(nullptr)},
      {"Notification.permission", resolved("denied")},
      {"(function () { try { Notification.permission = 'granted' } catch (e) { return e.message } })()",
       resolved("Readonly property")},
      {"__HOST_METADATA__",
       resolved(Json::parse(R"({"__windows":[{"label":"main"}],"__currentWindow":{"label":"main"}})"))},
      {"(function () { var before = [typeof __HOST_IPC__, typeof __HOST_POST_MESSAGE__, typeof ipc.postMessage];"
       " try { window.__HOST_IPC__ = 1; window.__HOST_POST_MESSAGE__ = 1; window.ipc = 1; window.__HOST_PATTERN__ = 1 "
       "} catch (e) {}"
       " return before.concat([typeof __HOST_IPC__, typeof __HOST_POST_MESSAGE__, typeof ipc.postMessage, "
       "__HOST_PATTERN__.pattern]) })()",
       resolved({"function", "function", "function", "function", "function", "function", "brownfield"})},
  };
  for (const auto& [expression, expected] : table)
    EXPECT_EQ(outcomeOf(settle(*client, expression)), expected) << expression;
}

TEST_F(BridgePageTest, LongRepliesAndQuotesSurviveBothReplyForms) {
  auto client = startBridgeClient();
  // Arrays whose compact JSON is exactly 10240 and 10241 bytes: ["qqq...'"].
  for (int length : {10240, 10241}) {
    // The array's brackets and the string's double quotes take 4 bytes and the final apostrophe
    // takes 1, so length - 5 letters fill the rest. For 10240 that is 10235 letters, 1 apostrophe
    // and 4 bytes of JSON syntax. The apostrophe needs no escape in JSON but would end a
    // single-quoted script string.
    std::string element = std::string(static_cast<std::size_t>(length - 5), 'q') + "'";
    Json value = Json::array({element});
    ASSERT_EQ(value.dump().size(), static_cast<std::size_t>(length));
    EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('echo', { value: " + value.dump() + " })")), resolved(value))
        << length;
  }
  // The padding alone puts this value past both lengths tested above, so here the escapes are
  // tried in a long reply. The apostrophe sits in a key, while backslash, double quotes, line
  // break and U+2028 sit in array elements.
  Json nested = {{"it's", {"a \\ b", "\"q\"", "line\nbreak \u2028"}}, {"pad", std::string(12000, 'p')}};
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('echo', { value: " + nested.dump() + " })")), resolved(nested));
}

// Long values go through the parser the document had before its own scripts
// ran: a page that replaces JSON.parse afterwards sees nothing of them.
TEST_F(BridgePageTest, APageThatReplacesJsonParseSeesNothingOfALongReply) {
  auto client = startBridgeClient();
  client->send(
      "eval window.__captured = []; var __parse = JSON.parse;"
      " JSON.parse = function (text) { __captured.push(String(text).length); return __parse(text) }");
  Json value = Json::array({std::string(20000, 'q') + "'"});
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('echo', { value: " + value.dump() + " })")), resolved(value));
  EXPECT_EQ(outcomeOf(settle(*client, "__captured")), resolved(Json::array()));
}

TEST_F(BridgePageTest, UnreadableMessagesShowAJsonErrorAndNeverSettle) {
  auto client = startBridgeClient();
  // This posts straight to the channel, without __HOST_INVOKE__, so the message can lack its error
  // field. The text is 28 characters long, and column 28 in the expected error is its closing
  // brace, where the reader learns that the field never came.
  client->send("eval ipc.postMessage('{\"cmd\":\"greet\",\"callback\":1}')");
  auto error = nextReport(*client, "console-error");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "JSON error: missing field `error` at line 1 column 28");
  // Here the message has the right fields but a number as the command. The promise's outcome is
  // kept in a global, so the test can look at it later without waiting on a promise that is not
  // expected to settle.
  client->send(
      "eval window.__pending = 'pending'; __HOST_INVOKE__({ cmd: 5 }).then(function () { __pending = 'settled' })");
  error = nextReport(*client, "console-error");
  ASSERT_TRUE(error);
  EXPECT_TRUE(
      error->get<std::string>().starts_with("JSON error: invalid type: integer `5`, expected a string at line 1"));
  // This read is made after the error has been reported and takes a full round trip through the
  // page, so a rejection sent along with the error would have had time to change the value.
  EXPECT_EQ(outcomeOf(settle(*client, "window.__pending")), resolved("pending"));
}

TEST_F(BridgePageTest, BlankTargetLinksGoToShellOpenAndOthersNavigate) {
  auto client = startBridgeClient();
  // Both clicks go out in one script, so the two open requests must arrive in click order: first
  // the address ending in ?blank, then the one ending in ?nested.
  client->send("eval document.getElementById('blank').click(); document.getElementById('bold').click()");
  for (const std::string query : {"blank", "nested"}) {
    auto open = nextMessage(*client, [](const Json& m) { return member(m, "__hostModule") == "Shell"; });
    ASSERT_TRUE(open) << query;
    EXPECT_EQ((*open)["cmd"], "host");
    EXPECT_EQ((*open)["message"], Json({{"cmd", "open"}, {"path", portal_->origin() + "other/?" + query}}));
  }
  // Still the same document: the links did not navigate it.
  EXPECT_EQ(outcomeOf(settle(*client, "location.href")), resolved(portal_->origin() + "dealer/"));
  // The link without a blank target must replace the document. The new page's own loaded report
  // proves it, because its value is the address the page was loaded from.
  client->send("eval document.getElementById('plain').click()");
  auto loaded = nextReport(*client, "loaded");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, portal_->origin() + "other/?plain");
}

TEST_F(BridgePageTest, AReplyAfterAReloadWarnsInTheNewDocument) {
  auto client = startBridgeClient();
  // The call leaves while the old document goes, so its reply meets the new
  // one. The new document's console wrapper may come too late to see the
  // warning (the reply can arrive before the page's first script runs); such
  // a round is repeated, it does not pass.
  std::optional<std::string> warning;
  for (int round = 0; round < 8 && !warning; ++round) {
    client->send("eval addEventListener('pagehide', function () { __HOST__.app.getName() }); location.reload()");
    ASSERT_TRUE(nextReport(*client, "loaded"));
    // A later module call's answer: by then the earlier reply has been handled.
    (void)settle(*client, "__HOST__.app.getName()");
    // The whole output is searched, not just what follows the last wait: the warning may have been
    // printed before the loaded report or before the later answer, and those waits may have passed
    // over it.
    for (const std::string& line : client->lines()) {
      auto tab = line.find('\t');
      if (!line.starts_with("message ") || tab == std::string::npos) continue;
      // With the last argument false, a text that is not JSON gives a discarded value where parse
      // would otherwise throw. That value is not an object, so the check below skips it.
      Json message = Json::parse(line.substr(tab + 1), nullptr, false);
      if (message.is_object() && member(message, "kind") == "console-warn") warning = member(message, "value");
    }
  }
  ASSERT_TRUE(warning);
  EXPECT_TRUE(warning->starts_with("[HOST] Couldn't find callback id ")) << *warning;
  EXPECT_TRUE(
      warning->ends_with(" in window. This happens when the app is reloaded while C++ is running an "
                         "asynchronous operation."))
      << *warning;
}

TEST_F(BridgePageTest, APageFromAnotherPortOfTheSameHostIsRefused) {
  Portal other(temp_->path() + "/portal", site());  // same CA, another port
  auto client = startBridgeClient();
  const std::string remote = other.origin() + "dealer/";
  // Going to the other port is allowed and the page loads; what is refused is the bridge. The two
  // calls below take different routes, a command and a module call, and both must get the same
  // refusal with the full address in it.
  client->send("eval location.href = " + jsString(remote));
  auto loaded = nextReport(*client, "loaded");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, remote);
  const Json refusal = rejected("Scope not defined for window `main` and URL `" + remote + "`." + kSee);
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('greet', { name: 'x' })")), refusal);
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST__.app.getName()")), refusal);
}

}  // namespace
}  // namespace zelvor::e2e

// --- Window queries, Shell "open", the question box and pop-ups -------------

namespace zelvor::e2e {
namespace {

// Each name is sent as the type of a manage call. Adding one here also tests it under every label
// form, but its value is checked only if an expectation below names it.
const std::vector<std::string> kWindowQueries = {"scaleFactor",    "innerPosition",  "outerPosition",     "innerSize",
                                                 "outerSize",      "isFullscreen",   "isMinimized",       "isMaximized",
                                                 "isDecorated",    "isResizable",    "isVisible",         "title",
                                                 "currentMonitor", "primaryMonitor", "availableMonitors", "theme"};

// labelKey is raw script text with its own trailing comma, so an empty string leaves the field out
// altogether. For example, manage("label: null, ", "title") puts { label: null, cmd: { type:
// "title" } } in data. Calling the bridge directly allows labels and types that a page-side
// wrapper might not pass on.
std::string manage(const std::string& labelKey, const std::string& type) {
  return "__HOST_INVOKE__('host', { __hostModule: 'Window', message: { cmd: 'manage', data: { " + labelKey +
         "cmd: { type: " + jsString(type) + " } } } })";
}

TEST_F(BridgePageTest, WindowQueriesAnswerFromTheRealWindowWhateverTheOwnLabel) {
  auto client = startBridgeClient();
  std::map<std::string, Json> answers;
  for (const std::string& type : kWindowQueries) {
    Json outcome = outcomeOf(settle(*client, manage("", type)));
    // A failed query ends the test here. The checks further down index the map with [], which
    // would quietly insert a null for a missing answer.
    ASSERT_EQ(outcome["resolved"], true) << type << " " << outcome;
    answers[type] = outcome["value"];
    for (const std::string label : {"label: '', ", "label: null, ", "label: 'main', "})
      EXPECT_EQ(outcomeOf(settle(*client, manage(label, type))), resolved(answers[type])) << label << type;
  }
  // These figures hold for a 1920 by 1080 display at scale 1, with one monitor. A display of
  // another size would change the monitor and position values, not just one line.
  EXPECT_EQ(answers["innerSize"], Json::parse(R"({"width":1440,"height":900})"));
  EXPECT_EQ(answers["title"], "ZELVOR经销商端");
  EXPECT_EQ(answers["isVisible"], true);
  EXPECT_EQ(answers["isDecorated"], true);
  EXPECT_EQ(answers["isMaximized"], false);
  EXPECT_EQ(answers["scaleFactor"], 1.0);
  ASSERT_TRUE(answers["primaryMonitor"].is_object());
  EXPECT_EQ(answers["primaryMonitor"]["size"], Json::parse(R"({"width":1920,"height":1080})"));
  EXPECT_EQ(answers["availableMonitors"], Json::array({answers["primaryMonitor"]}));
  EXPECT_EQ(answers["currentMonitor"], answers["primaryMonitor"]);
  // Centred client area: (1920 - 1440) / 2, (1080 - 900) / 2.
  EXPECT_EQ(answers["innerPosition"], Json::parse(R"({"x":240,"y":90})"));

  // The refusals differ in how much they name. setFocus and the wrongly cased settitle get the
  // module name alone, while toggleMaximize names the two permissions it would need. An unknown
  // label is answered with a missing window, unlike the empty and null labels above, which mean
  // the caller's own window.
  const std::vector<std::pair<std::string, Json>> refusals = {
      {manage("label: 'second', ", "title"), rejected("webview not found: invalid label or it was closed")},
      {manage("", "setFocus"), rejected("'window'" + kAllowlist)},
      {manage("", "settitle"), rejected("'window'" + kAllowlist)},
      {manage("", "toggleMaximize"), rejected("'window > maximize and window > unmaximize'" + kAllowlist)},
      {"__HOST_INVOKE__('host', { __hostModule: 'Window', message: { cmd: 'createWebview', data: { options: {} } } })",
       rejected("'window > create'" + kAllowlist)},
      {"__HOST__.window.appWindow.startDragging()", rejected("'window > startDragging'" + kAllowlist)},
  };
  for (const auto& [expression, expected] : refusals)
    EXPECT_EQ(outcomeOf(settle(*client, expression)), expected) << expression;

  // A press and a double click on a drag region ask the module, are refused and move nothing.
  client->send(
      "eval ['mousedown', 'mousedown'].forEach(function (name, i) { document.getElementById('drag').dispatchEvent("
      "new MouseEvent(name, { bubbles: true, buttons: 1, detail: i + 1 })) })");
  for (const std::string type : {"startDragging", "__toggleMaximize"}) {
    // The contains checks must come first: m is const, and indexing a const JSON object with a key
    // it lacks is undefined. The event's detail is the click count, so the press with detail 1
    // asks for startDragging and the one with detail 2 for __toggleMaximize.
    auto asked = nextMessage(*client, [&](const Json& m) {
      return m.contains("message") && m["message"].contains("data") && m["message"]["data"]["cmd"]["type"] == type;
    });
    EXPECT_TRUE(asked) << type;
  }
  EXPECT_EQ(outcomeOf(settle(*client, manage("", "outerPosition"))), resolved(answers["outerPosition"]));
  EXPECT_EQ(outcomeOf(settle(*client, manage("", "isMaximized"))), resolved(false));
}

TEST_F(BridgePageTest, InnerSizeIsInPhysicalPixels) {
  // The scale has to be in the environment before the client starts, so this test starts it
  // directly and waits for the page itself. At scale 2, the 1440 by 900 window becomes 2880 by
  // 1800 physical pixels.
  auto client = startClient({"--echo-command"}, {{"GDK_SCALE", "2"}});
  ASSERT_TRUE(nextReport(*client, "loaded"));
  EXPECT_EQ(outcomeOf(settle(*client, manage("", "innerSize"))),
            resolved(Json::parse(R"({"width":2880,"height":1800})")));
  EXPECT_EQ(outcomeOf(settle(*client, manage("", "scaleFactor"))), resolved(2.0));
}

// Stand-in programs that write the argument vector they were started with
// into the records folder, one file per launch, one argument a line.
class ShellOpenTest : public BridgePageTest {
 protected:
  void SetUp() override {
    BridgePageTest::SetUp();
    // A skip in the base SetUp returns from that function only. Without this check the code below
    // would go on and use fixture members that may not have been set up.
    if (IsSkipped()) return;
    bin_ = temp_->path() + "/bin";
    records_ = temp_->path() + "/records";
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(records_);
    const std::string recorder =
        "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > \"$ZELVOR_TEST_RECORDS/.$$\"\n"
        "/bin/mv \"$ZELVOR_TEST_RECORDS/.$$\" \"$ZELVOR_TEST_RECORDS/$$\"\n";
    for (const std::string name : {"firefox", "scheme-handler"}) writeFile(bin_ + "/" + name, recorder, true);
    // The desktop's default handler for web, mail and telephone addresses.
    writeFile(dataHome_ + "/applications/zelvor-test-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=Test handler\nNoDisplay=true\nExec=" + bin_ +
                  "/scheme-handler %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/"
                  "mailto;x-scheme-handler/tel;\n");
    std::string defaults = "[Default Applications]\n";
    for (const std::string scheme : {"https", "http", "mailto", "tel"})
      defaults += "x-scheme-handler/" + scheme + "=zelvor-test-handler.desktop\n";
    // Two files work together: this list makes the test handler the default for the four schemes,
    // and the desktop entry says which program it runs. The client finds this one through
    // XDG_CONFIG_HOME, which startShellClient points at the same folder.
    writeFile(temp_->path() + "/config/mimeapps.list", defaults);
  }

  static void writeFile(const std::string& path, const std::string& text, bool executable = false) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
    if (executable)
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  }

  std::unique_ptr<ChildProcess> startShellClient() {
    // bin_ stands first in PATH so that the recording firefox is found before an installed one.
    // The launched scripts inherit ZELVOR_TEST_RECORDS from the client, which is how they know
    // where to write.
    auto client = startClient({"--echo-command"}, {{"PATH", bin_ + ":/usr/bin:/bin"},
                                                   {"XDG_CONFIG_HOME", temp_->path() + "/config"},
                                                   {"ZELVOR_TEST_RECORDS", records_}});
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the client is returned all the same.
    if (!nextReport(*client, "loaded")) ADD_FAILURE() << "the page did not load: " << client->stderrText();
    return client;
  }

  // The argument vectors recorded so far, once there are `count` of them.
  std::multiset<std::vector<std::string>> waitForLaunches(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      // The set is rebuilt on each pass, so a record is not counted twice. A multiset fits because
      // files are named by process id and read in no fixed order, while two equal launches must
      // still count as two.
      std::multiset<std::vector<std::string>> launches;
      for (const auto& entry : std::filesystem::directory_iterator(records_)) {
        if (entry.path().filename().string().starts_with(".")) continue;
        std::ifstream in(entry.path());
        std::vector<std::string> argv;
        for (std::string line; std::getline(in, line);) argv.push_back(line);
        launches.insert(argv);
      }
      // On a timeout the launches found so far are returned, so the caller's comparison shows
      // which ones are absent.
      if (launches.size() >= count || std::chrono::steady_clock::now() > deadline) return launches;
      std::this_thread::sleep_for(20ms);
    }
  }

  std::string bin_, records_;
};

TEST_F(ShellOpenTest, AddressesReachTheDefaultHandlerOrTheNamedProgramAsTheirOnlyArgument) {
  auto client = startShellClient();
  const std::string invalid =
      "shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  const std::vector<std::pair<std::string, Json>> table = {
      {"__HOST__.shell.open('https://dealer.zelvor.com/a?b=1&c=$(id)')", resolved(nullptr)},
      {"__HOST__.shell.open('https://ab', 'FireFox')", resolved(nullptr)},
      {"__HOST__.shell.open('https://a')", rejected(invalid)},
      {"__HOST__.shell.open('HTTPS://dealer.zelvor.com')", rejected(invalid)},
      {"__HOST__.shell.open(' https://dealer.zelvor.com')", rejected(invalid)},
      {"__HOST__.shell.open('file:///etc/hostname')", rejected(invalid)},
      {"__HOST__.shell.open('https://dealer.zelvor.com/\"x')", rejected(invalid)},
      {"__HOST__.shell.open('file:///etc/hostname', 'Netscape')", rejected("unknown program name: Netscape")},
      {"__HOST__.shell.open('https://dealer.zelvor.com', 'safari')",
       rejected("shell error: failed to open: Scoped shell IO error: No such file or directory (os error 2)")},
      {"__HOST__.shell.open('mailto:dealer@zelvor.com')", resolved(nullptr)},
      {"__HOST__.shell.open('tel:4001234567')", resolved(nullptr)},
  };
  for (const auto& [expression, expected] : table)
    EXPECT_EQ(outcomeOf(settle(*client, expression)), expected) << expression;

  // A new-window link goes to the default handler; the page stays where it was.
  client->send("eval document.getElementById('blank').click()");
  // Four accepted calls and the link click make five launches; the refused rows leave no record.
  // The $(id) part arrives as written, so no shell has expanded it on the way.
  const std::multiset<std::vector<std::string>> expected = {
      {"scheme-handler", "https://dealer.zelvor.com/a?b=1&c=$(id)"},
      {"firefox", "https://ab"},
      {"scheme-handler", "mailto:dealer@zelvor.com"},
      {"scheme-handler", "tel:4001234567"},
      {"scheme-handler", portal_->origin() + "other/?blank"},
  };
  EXPECT_EQ(waitForLaunches(expected.size()), expected);
  EXPECT_EQ(outcomeOf(settle(*client, "location.href")), resolved(portal_->origin() + "dealer/"));
}

TEST_F(ShellOpenTest, WithoutAHandlerTheDesktopLibrarysErrorReachesThePage) {
  // SetUp has already written both files, so they are removed before the client starts and can
  // look for a handler.
  std::filesystem::remove(temp_->path() + "/config/mimeapps.list");
  std::filesystem::remove(dataHome_ + "/applications/zelvor-test-handler.desktop");
  auto client = startShellClient();
  Json outcome = outcomeOf(settle(*client, "__HOST__.shell.open('tel:4001234567')"));
  EXPECT_EQ(outcome["resolved"], false);
  const std::string text = outcome["value"].get<std::string>();
  // Only the frame of the message is compared, because the error number depends on the desktop
  // library.
  EXPECT_TRUE(text.starts_with("shell error: failed to open: Scoped shell IO error: ")) << text;
  EXPECT_TRUE(text.find(" (os error ") != std::string::npos && text.ends_with(")")) << text;
}

class AskDialogTest : public BridgePageTest {
 protected:
  // Starts `expression` in the page; its outcome is reported under `tag`.
  static void start(ChildProcess& client, const std::string& tag, const std::string& expression) {
    // This returns at once. A call to ask is answered only when someone answers its box, so
    // waiting here as settle does would block the test before it could press a key.
    client.send("eval __settle(" + jsString(tag) + ", function () { return " + expression + " })");
  }
  static Json outcomeTagged(ChildProcess& client, const std::string& tag) {
    auto line = client.waitForLineContaining("\"tag\":" + jsString(tag));
    // If no outcome arrives, the result is an object naming the lost tag. It equals no expected
    // outcome, so the comparison fails and prints which call went unanswered.
    if (!line) return Json{{"lost", tag}};
    return outcomeOf(Json::parse(line->substr(line->find('\t') + 1))["value"]);
  }
  // The mapped boxes once there are `count`: XID, title, text and button labels each.
  std::vector<std::vector<std::string>> boxes(ChildProcess& client, std::size_t count) {
    // The position is taken before the command is sent. Otherwise the wait could end on the
    // boxes-end line of an earlier call, and old boxes would be read as current ones.
    const std::size_t from = client.lineCount();
    client.send("boxes " + std::to_string(count));
    std::vector<std::vector<std::string>> found;
    if (!client.waitForLine("boxes-end", from)) return found;
    auto lines = client.lines();
    for (std::size_t i = from; i < lines.size() && lines[i] != "boxes-end"; ++i) {
      if (!lines[i].starts_with("box ")) continue;
      std::vector<std::string> fields;
      // After "box " is cut off, the fields are split at tabs, so a title or text may contain
      // spaces. The button labels stay together in one field, as in Yes|No.
      std::istringstream in(lines[i].substr(4));
      for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
      found.push_back(fields);
    }
    return found;
  }
  void press(const std::string& xid, const std::string& key) {
    // --sync waits until the box really has the focus. The key goes to whichever window is
    // focused, so without the wait it could reach the other box or the page.
    x({"xdotool", "windowfocus", "--sync", xid});
    x({"xdotool", "key", key});
  }
};

TEST_F(AskDialogTest, RealBoxesAnswerTheirOwnCallsWhileThePageRuns) {
  usePrivateDisplay();
  auto client = startBridgeClient();
  start(*client, "first", "__HOST__.dialog.ask('First?')");
  auto one = boxes(*client, 1);
  ASSERT_EQ(one.size(), 1u);
  // The box's own XID is copied into the expected value, so only title, text and labels are
  // compared. With no options given, the title is the application's name and the buttons are Yes
  // and No.
  EXPECT_EQ(one[0], (std::vector<std::string>{one[0][0], "ZELVOR经销商端", "First?", "Yes|No"}));
  EXPECT_NE(x({"xprop", "-id", one[0][0], "_NET_WM_NAME"}).find("ZELVOR经销商端"), std::string::npos);

  start(*client, "second",
        "__HOST__.dialog.ask('Second?', { title: '确认', okLabel: '继续', cancelLabel: '取消', type: 'ERROR' })");
  auto two = boxes(*client, 2);
  ASSERT_EQ(two.size(), 2u);
  // The listing order is not relied on: the second box is the one whose XID differs from the first
  // box's.
  const auto& second = two[0][0] == one[0][0] ? two[1] : two[0];
  EXPECT_EQ(second, (std::vector<std::string>{second[0], "确认", "Second?", "继续|取消"}));

  // The page keeps answering while both boxes wait, on the UI thread and on
  // the workers the boxes would otherwise hold.
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('greet', { name: 'x' })")),
            resolved("Hello, x! You've been greeted from C++!"));
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST__.app.getVersion()")), resolved("0.0.1"));
  EXPECT_EQ(outcomeOf(settle(*client, manage("", "innerSize"))),
            resolved(Json::parse(R"({"width":1440,"height":900})")));
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST__.shell.open('https://a').catch(function (e) { return 'refused' })")),
            resolved("refused"));

  // Answered out of order: the first box first, each call gets its own answer.
  press(one[0][0], "Return");
  EXPECT_EQ(outcomeTagged(*client, "first"), resolved(true));
  press(second[0], "Escape");
  EXPECT_EQ(outcomeTagged(*client, "second"), resolved(false));

  start(*client, "third", "__HOST__.dialog.ask('Third?', { okLabel: '继续', cancelLabel: '取消' })");
  auto three = boxes(*client, 1);
  ASSERT_EQ(three.size(), 1u);
  // Closing a box without choosing a button must count as cancel, so the call resolves to false
  // and is not left waiting.
  client->send("closebox " + three[0][0]);
  EXPECT_EQ(outcomeTagged(*client, "third"), resolved(false));
  start(*client, "fourth", "__HOST__.dialog.ask('Fourth?', { okLabel: '继续', cancelLabel: '取消' })");
  auto four = boxes(*client, 1);
  ASSERT_EQ(four.size(), 1u);
  // Return must still give true when the confirm button has a label of its own, so the answer
  // follows the button's role and not its text.
  press(four[0][0], "Return");
  EXPECT_EQ(outcomeTagged(*client, "fourth"), resolved(true));
}

TEST_F(BridgePageTest, WindowOpenShowsAPlainPopupOutsideTheBridge) {
  usePrivateDisplay();
  auto client = startBridgeClient();
  const std::string main = windowId(*client);
  EXPECT_EQ(outcomeOf(settle(*client, "document.cookie = 'dealer=42; path=/; Secure'")),
            resolved("dealer=42; path=/; Secure"));
  x({"xdotool", "mousemove", "--window", main, "100", "320", "click", "1"});
  client->send("popups 1");
  auto popup = client->waitForLine("popup ");
  ASSERT_TRUE(popup && client->waitForLine("popups-end"));
  EXPECT_TRUE(popup->ends_with(" " + portal_->origin() + "other/?popup")) << *popup;
  const std::string xid = popup->substr(6, popup->find(' ', 6) - 6);
  EXPECT_NE(xid, main);

  // Its page sees none of the bridge's globals, its posts reach nothing, and
  // it shares the dealer's cookies.
  const std::size_t from = client->lineCount();
  const std::string channel = "window.webkit && window.webkit.messageHandlers && " + gtk::pageChannelHandler();
  client->send(
      "popupeval (function () { try { window.ipc.postMessage('{}') } catch (e) {} return [typeof __HOST_INVOKE__,"
      " typeof window.ipc, typeof __HOST__, typeof (" +
      channel + "), location.pathname, document.cookie.split('; ').indexOf('dealer=42') >= 0] })()");
  auto result = client->waitForLine("popup-result ", from);
  ASSERT_TRUE(result);
  EXPECT_EQ(Json::parse(result->substr(13)),
            Json({"undefined", "undefined", "undefined", "undefined", "/other/", true}));

  // Closing itself closes the pop-up only.
  client->send("popupeval window.close()");
  client->send("popups 0");
  ASSERT_TRUE(client->waitForLine("popups-end", from));
  EXPECT_EQ(outcomeOf(settle(*client, "location.href")), resolved(portal_->origin() + "dealer/"));
  for (const std::string& line : client->lines()) EXPECT_FALSE(line.starts_with("exit ")) << line;
}

}  // namespace
}  // namespace zelvor::e2e

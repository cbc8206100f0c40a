// The page bridge in the real web engine through the real window: calls,
// answers, refusals and error texts as the page sees them, links, reloads and
// the injected globals. The test page reports what it sees as calls of an
// unknown command, which the client prints as page messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "e2e/support/bridge_page_fixture.hpp"

namespace zelvor::e2e {
namespace {

const std::string kSee =
    " See https://dealer.zelvor.com/docs/desktop-bridge/remote-access and "
    "https://dealer.zelvor.com/docs/desktop-bridge/scopes";
const std::string kAllowlist = " not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)";

Json resolved(Json value) { return {{"resolved", true}, {"value", std::move(value)}}; }
Json rejected(Json value) { return {{"resolved", false}, {"value", std::move(value)}}; }

Json outcomeOf(Json report) {
  report.erase("tag");
  return report;
}

TEST_F(BridgePageTest, CallsAnswersAndRefusalsReachThePage) {
  auto client = startBridgeClient();
  const std::vector<std::string> names = {"quote \" ' back\\slash", "</script><script>__pwned=1</script>",
                                          "sep\u2028\u2029 astral \xF0\x9F\x98\x80", "(()=>{__pwned=1})()"};
  for (const std::string& name : names) {
    EXPECT_EQ(outcomeOf(settle(*client, "(window.__args = { name: " + jsString(name) +
                                            " }, __HOST_INVOKE__('greet', window.__args))")),
              resolved("Hello, " + name + "! You've been greeted from C++!"));
  }
  EXPECT_EQ(outcomeOf(settle(*client, "[window.__args.cmd, typeof window.__pwned]")), resolved({"greet", "undefined"}));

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
      {"__HOST_METADATA__", resolved(Json::parse(R"({"__windows":[{"label":"main"}],"__currentWindow":{"label":"main"}})"))},
      {"(function () { var before = [typeof __HOST_IPC__, typeof __HOST_POST_MESSAGE__, typeof ipc.postMessage];"
       " try { window.__HOST_IPC__ = 1; window.__HOST_POST_MESSAGE__ = 1; window.ipc = 1; window.__HOST_PATTERN__ = 1 } catch (e) {}"
       " return before.concat([typeof __HOST_IPC__, typeof __HOST_POST_MESSAGE__, typeof ipc.postMessage, __HOST_PATTERN__.pattern]) })()",
       resolved({"function", "function", "function", "function", "function", "function", "brownfield"})},
  };
  for (const auto& [expression, expected] : table) EXPECT_EQ(outcomeOf(settle(*client, expression)), expected) << expression;
}

TEST_F(BridgePageTest, LongRepliesAndQuotesSurviveBothReplyForms) {
  auto client = startBridgeClient();
  // Arrays whose compact JSON is exactly 10240 and 10241 bytes: ["qqq...'"].
  for (int length : {10240, 10241}) {
    std::string element = std::string(static_cast<std::size_t>(length - 5), 'q') + "'";
    Json value = Json::array({element});
    ASSERT_EQ(value.dump().size(), static_cast<std::size_t>(length));
    EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('echo', { value: " + value.dump() + " })")), resolved(value))
        << length;
  }
  Json nested = {{"it's", {"a \\ b", "\"q\"", "line\nbreak \u2028"}}, {"pad", std::string(12000, 'p')}};
  EXPECT_EQ(outcomeOf(settle(*client, "__HOST_INVOKE__('echo', { value: " + nested.dump() + " })")), resolved(nested));
}

TEST_F(BridgePageTest, UnreadableMessagesShowAJsonErrorAndNeverSettle) {
  auto client = startBridgeClient();
  client->send("eval ipc.postMessage('{\"cmd\":\"greet\",\"callback\":1}')");
  auto error = nextReport(*client, "console-error");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "JSON error: missing field `error` at line 1 column 28");
  client->send("eval window.__pending = 'pending'; __HOST_INVOKE__({ cmd: 5 }).then(function () { __pending = 'settled' })");
  error = nextReport(*client, "console-error");
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->get<std::string>().starts_with("JSON error: invalid type: integer `5`, expected a string at line 1"));
  EXPECT_EQ(outcomeOf(settle(*client, "window.__pending")), resolved("pending"));
}

TEST_F(BridgePageTest, BlankTargetLinksGoToShellOpenAndOthersNavigate) {
  auto client = startBridgeClient();
  client->send("eval document.getElementById('blank').click(); document.getElementById('bold').click()");
  for (const std::string query : {"blank", "nested"}) {
    auto open = nextMessage(*client, [](const Json& m) { return member(m, "__hostModule") == "Shell"; });
    ASSERT_TRUE(open) << query;
    EXPECT_EQ((*open)["cmd"], "host");
    EXPECT_EQ((*open)["message"], Json({{"cmd", "open"}, {"path", portal_->origin() + "other/?" + query}}));
  }
  // Still the same document: the links did not navigate it.
  EXPECT_EQ(outcomeOf(settle(*client, "location.href")), resolved(portal_->origin() + "dealer/"));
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
    for (const std::string& line : client->lines()) {
      auto tab = line.find('\t');
      if (!line.starts_with("message ") || tab == std::string::npos) continue;
      Json message = Json::parse(line.substr(tab + 1), nullptr, false);
      if (message.is_object() && member(message, "kind") == "console-warn") warning = member(message, "value");
    }
  }
  ASSERT_TRUE(warning);
  EXPECT_TRUE(warning->starts_with("[HOST] Couldn't find callback id ")) << *warning;
  EXPECT_TRUE(warning->ends_with(" in window. This happens when the app is reloaded while C++ is running an "
                                 "asynchronous operation."))
      << *warning;
}

TEST_F(BridgePageTest, APageFromAnotherPortOfTheSameHostIsRefused) {
  Portal other(temp_->path() + "/portal", site());  // same CA, another port
  auto client = startBridgeClient();
  const std::string remote = other.origin() + "dealer/";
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

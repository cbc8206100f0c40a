// The injected scripts and the host together: calls made by page code in a
// JavaScriptCore document, answered by the real dispatcher.
#include <gtest/gtest.h>

#include "bridge/bridge_texts.hpp"
#include "bridge/support/bridge_host.hpp"

namespace zelvor {
namespace {

using testing::BridgeHost;

std::string jsString(const std::string& text) { return bridge::jsonStringLiteral(text); }

TEST(PageCalls, GreetResolvesWithTheNameAsDataAndKeepsCmdOnTheCallersObject) {
  BridgeHost host;
  ASSERT_TRUE(host.page().exceptions.empty()) << ::testing::PrintToString(host.page().exceptions);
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
    auto outcome = host.await("(function () { window.__args = { name: " + jsString(name) +
                              " }; return __HOST_INVOKE__('greet', window.__args) })()");
    ASSERT_TRUE(outcome.settled) << name;
    EXPECT_TRUE(outcome.resolved) << name;
    EXPECT_EQ(outcome.value, bridge::greeting(name)) << name;
    EXPECT_EQ(host.page().json("window.__args.cmd"), "\"greet\"");
  }
  EXPECT_EQ(host.page().json("window.__pwned"), "undefined");
  EXPECT_TRUE(host.page().exceptions.empty()) << ::testing::PrintToString(host.page().exceptions);
}

}  // namespace
}  // namespace zelvor

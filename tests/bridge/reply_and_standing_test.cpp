// Reply scripts (literal or parser form) and the page standing with a
// remote-access list that has entries, although this build's list is empty.
#include <gtest/gtest.h>

#include "bridge/bridge_texts.hpp"
#include "bridge/call_resolver.hpp"
#include "bridge/page_standing.hpp"
#include "bridge/process_names.hpp"

namespace zelvor::bridge {
namespace {

// The call of the document's original parser that opens the parser form.
std::string parserCall() { return "window[\"" + processNames().jsonParser + "\"]('"; }

// The 4 covers two brackets and two quotes, so a length of 10240 gives 10236 x's. Lengths below 4
// would wrap around, since the type is unsigned.
std::string arrayOfLength(std::size_t length) {
  // ["xxx...x"] with the right total length.
  return "[\"" + std::string(length - 4, 'x') + "\"]";
}

TEST(ReplyArgument, OnlyLongObjectsAndArraysGoThroughTheOriginalParser) {
  EXPECT_EQ(replyArgument(arrayOfLength(10240)), arrayOfLength(10240));
  EXPECT_EQ(replyArgument(arrayOfLength(10241)), parserCall() + arrayOfLength(10241) + "')");
  std::string longString = "\"" + std::string(20000, 'y') + "\"";
  EXPECT_EQ(replyArgument(longString), longString);
  std::string longNumberList = "[" + std::string(10240, '1') + "]";
  EXPECT_TRUE(replyArgument(longNumberList).starts_with(parserCall()));
}

TEST(ReplyArgument, EscapesBackslashesAndSingleQuotesInTheParseForm) {
  std::string json = R"({"a":"it's \"q\" \\ \u0001",)" + std::string(10240, ' ') + "}";
  std::string expected = parserCall() + R"({"a":"it\'s \\"q\\" \\\\ \\u0001",)" + std::string(10240, ' ') + "}')";
  EXPECT_EQ(replyArgument(json), expected);
}

TEST(ReplyArgument, StaysALiteralWhenTheParseFormWouldReachTheLimit) {
  std::string json = arrayOfLength(10300);
  std::size_t formSize = parserCall().size() + json.size() + 2;
  EXPECT_TRUE(replyArgument(json, formSize + 1).starts_with(parserCall()));
  EXPECT_EQ(replyArgument(json, formSize), json);
  EXPECT_EQ(kJsonParseFormLimit, 1073741822u);
}

TEST(ReplyScript, CallsTheCallbackOrWarnsThatItIsGone) {
  // This is the largest 64-bit id. JavaScript numbers cannot hold it exactly, but here it is part
  // of a quoted property name, so no digit is lost.
  EXPECT_EQ(replyScript(18446744073709551615u, "\"v\""),
            "window[\"_18446744073709551615\"]?window[\"_18446744073709551615\"](\"v\"):console.warn(\"[HOST] "
            "Couldn't find callback id 18446744073709551615 in window. This happens when the app is reloaded while "
            "C++ is running an asynchronous operation.\")");
}

// Ends every refusal checked below; the leading space separates it from the sentence before.
const std::string kSee =
    " See https://dealer.zelvor.com/docs/desktop-bridge/remote-access and "
    "https://dealer.zelvor.com/docs/desktop-bridge/scopes";

Url portal() { return *Url::parse("https://dealer.zelvor.com"); }

TEST(PageStanding, ThePortalOriginIsLocalAtAnyPath) {
  // An explicit default port and upper-case letters in the host still give the same origin.
  for (const char* url :
       {"https://dealer.zelvor.com/dealer/", "https://dealer.zelvor.com:443/x?y#z", "https://DEALER.zelvor.com/"}) {
    EXPECT_TRUE(pageStanding(portal(), {}, "main", url).local) << url;
  }
}

TEST(PageStanding, OtherOriginsWithAnEmptyListGetTheWindowAndUrlText) {
  // These differ from the portal in scheme, port or host, or have no host at all. The address
  // appears in the refusal exactly as given, even when it is empty.
  for (const char* url : {"http://dealer.zelvor.com/dealer/", "https://dealer.zelvor.com:8443/dealer/",
                          "https://example.com/", "about:blank", ""}) {
    auto standing = pageStanding(portal(), {}, "main", url);
    EXPECT_FALSE(standing.local);
    EXPECT_EQ(standing.refusal, "Scope not defined for window `main` and URL `" + std::string(url) + "`." + kSee);
  }
}

TEST(PageStanding, TheListMatchesWindowAndDomainTogether) {
  // The first entry demands https and allows one plugin but no modules. The others leave the
  // scheme open, and the third lists an IP address to show that such an entry has no effect.
  std::vector<RemoteDomainAccessScope> list = {
      {std::string("https"), "partner.example", {"main"}, {"maps"}, false},
      {std::nullopt, "tools.example", {"tools"}, {}, true},
      {std::nullopt, "127.0.0.1", {"main"}, {}, true},
  };
  auto granted = pageStanding(portal(), list, "main", "https://partner.example/a");
  ASSERT_TRUE(granted.scope);
  EXPECT_FALSE(granted.refusal);
  EXPECT_FALSE(granted.mayUseModules());
  EXPECT_TRUE(granted.mayUsePlugin("maps"));
  EXPECT_FALSE(granted.mayUsePlugin("fs"));

  // With no scheme in the entry, plain http matches, and the port plays no part.
  auto modules = pageStanding(portal(), list, "tools", "http://tools.example:8080/");
  ASSERT_TRUE(modules.scope);
  EXPECT_TRUE(modules.mayUseModules());

  // The window matched an entry, the domain none: only the address is named.
  EXPECT_EQ(pageStanding(portal(), list, "main", "http://partner.example/").refusal,
            "Scope not defined for URL `http://partner.example/`." + kSee);
  // The domain matched, the window none.
  EXPECT_EQ(pageStanding(portal(), list, "other", "https://tools.example/").refusal,
            "Scope not defined for window `other`." + kSee);
  // An IP address never matches a domain entry; "main" matched an entry, so the URL text.
  EXPECT_EQ(pageStanding(portal(), list, "main", "https://127.0.0.1/").refusal,
            "Scope not defined for URL `https://127.0.0.1/`." + kSee);
  // Window "x" is in no entry and the address matches none, so both are named.
  EXPECT_EQ(pageStanding(portal(), list, "x", "https://127.0.0.1/").refusal,
            "Scope not defined for window `x` and URL `https://127.0.0.1/`." + kSee);
}

TEST(PageStanding, RecognisesAddressHosts) {
  // The IPv6 form keeps the brackets it has in a URL. Three numbers are not an address, and four
  // followed by another label are a domain name.
  EXPECT_TRUE(isIpAddressHost("127.0.0.1"));
  EXPECT_TRUE(isIpAddressHost("[::1]"));
  EXPECT_FALSE(isIpAddressHost("1.2.3"));
  EXPECT_FALSE(isIpAddressHost("partner.example"));
  EXPECT_FALSE(isIpAddressHost("1.2.3.4.example"));
}

}  // namespace
}  // namespace zelvor::bridge

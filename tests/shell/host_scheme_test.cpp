// The host's own scheme: the https form the Windows engine sees, asset keys
// from request addresses, and answering from the asset table.
#include "shell/host_scheme.hpp"

#include <gtest/gtest.h>

namespace zelvor {
namespace {

// The scheme becomes the first label of an https host name: "host" and "localhost" give
// "host.localhost". Path, query and fragment carry over untouched, so the two functions undo each
// other on these addresses.
TEST(HostSchemeUrls, ConvertBetweenTheSchemeAndTheEngineForm) {
  struct Case {
    const char* own;
    const char* engine;
  };
  for (const Case& c : {Case{"host://localhost/", "https://host.localhost/"},
                        Case{"host://localhost/a/b.js?x=1#f", "https://host.localhost/a/b.js?x=1#f"},
                        Case{"host://other.name/", "https://host.other.name/"}}) {
    EXPECT_EQ(hostSchemeToEngineUrl("host", c.own), c.engine);
    EXPECT_EQ(engineUrlToHostScheme("host", c.engine), c.own);
  }
  // Addresses of other schemes and hosts pass unchanged both ways.
  for (const char* other : {"https://dealer.zelvor.com/dealer/", "https://hostile.example/", "hosts://x/", "data:,x"}) {
    EXPECT_EQ(hostSchemeToEngineUrl("host", other), other);
    EXPECT_EQ(engineUrlToHostScheme("host", other), other);
  }
}

TEST(HostSchemeUrls, AssetKeysFromRequestAddresses) {
  struct Case {
    const char* url;
    const char* key;
  };
  for (const Case& c : {
           Case{"host://localhost", "index.html"}, Case{"host://localhost/", "index.html"},
           Case{"host://localhost/anything", "anything"}, Case{"host://localhost/dir/page.html", "dir/page.html"},
           Case{"host://localhost/dir/", "dir"},                                // one trailing slash goes
           Case{"host://localhost/dir//", "dir/"},                              // only one
           Case{"host://localhost/a.js?v=1", "a.js"},                           // query cut
           Case{"host://localhost/a.js#top", "a.js"},                           // fragment cut
           Case{"host://localhost/a%20b%E4%B8%AD.css", "a b\xE4\xB8\xAD.css"},  // percent-decoded
           Case{"host://localhost/100%zz", "100%zz"},                           // a broken escape stays
           Case{"host://localhost/?x=/y", "index.html"},
           Case{"host://another/anything", "index.html"},  // another host: the empty path
       }) {
    EXPECT_EQ(hostSchemeAssetKey(c.url), c.key) << c.url;
  }
}

// Calls the scheme handler directly with a fixed window origin and collects its log lines, so a
// test can check both the answer and whether a fallback was reported. GoogleTest makes a new
// fixture for each test, so the lines do not carry over between tests.
class HostSchemeServing : public ::testing::Test {
 protected:
  // Leaving out the policy passes nullopt, which stands for an application without one, as opposed
  // to one whose policy is an empty string.
  Result<SchemeResponse> serve(const std::map<std::string, Asset>& assets, const char* url,
                               std::optional<std::string> csp = std::nullopt) {
    return serveHostScheme(assets, "https://dealer.zelvor.com", csp, url,
                           [this](const std::string& line) { logged.push_back(line); });
  }
  std::vector<std::string> logged;
};

// With no root index to end on, the lookup runs out of candidates and returns an error instead of
// a response with an error status. The log holds just the line for the first fallback, although
// later candidates are missing too.
TEST_F(HostSchemeServing, AnEmptyTableFailsEveryRequestAfterTheFallbackLine) {
  auto answer = serve({}, "host://localhost/anything");
  EXPECT_FALSE(answer);
  EXPECT_EQ(logged, std::vector<std::string>{"Asset `anything` not found; fallback to anything.html"});
}

// A request for "dir/" has the key "dir"; neither "dir" nor "dir.html" is in the table, so
// "dir/index.html" answers. "missing" has no match of its own and gets the root index with status
// 200, so a caller cannot tell from the status that the asset was absent.
TEST_F(HostSchemeServing, FallsBackToHtmlThenIndexThenTheRootIndex) {
  const std::map<std::string, Asset> assets{{"page.html", {"page", "text/html"}},
                                            {"dir/index.html", {"dir index", "text/html"}},
                                            {"index.html", {"root", "text/html"}},
                                            {"app.js", {"js", "text/javascript"}}};
  struct Case {
    const char* url;
    const char* body;
    bool logs;
  };
  for (const Case& c : {Case{"host://localhost/app.js", "js", false}, Case{"host://localhost/page", "page", true},
                        Case{"host://localhost/dir/", "dir index", true},
                        Case{"host://localhost/missing", "root", true}, Case{"host://localhost/", "root", false}}) {
    // The cases share one fixture, so lines from the case before would spoil the count.
    logged.clear();
    auto answer = serve(assets, c.url);
    ASSERT_TRUE(answer) << c.url;
    EXPECT_EQ(answer->body, c.body) << c.url;
    EXPECT_EQ(answer->status, 200);
    // One line at most, however many candidates were tried. The address "/" logs nothing because
    // its key is already "index.html", a direct hit.
    EXPECT_EQ(logged.size(), c.logs ? 1u : 0u) << c.url;
  }
}

TEST_F(HostSchemeServing, HeadersCarryTheWindowOriginTheTypeAndAPolicyOnlyWhenThereIsOne) {
  const std::map<std::string, Asset> assets{{"a.css", {"body{}", "text/css"}}};
  auto plain = serve(assets, "host://localhost/a.css");
  ASSERT_TRUE(plain);
  // Comparing whole vectors checks the order and the number of headers as well, so an extra
  // header, such as an empty policy, would fail here.
  EXPECT_EQ(plain->headers,
            (std::vector<std::pair<std::string, std::string>>{
                {"Access-Control-Allow-Origin", "https://dealer.zelvor.com"}, {"Content-Type", "text/css"}}));
  auto withPolicy = serve(assets, "host://localhost/a.css", "default-src 'self'");
  ASSERT_TRUE(withPolicy);
  EXPECT_EQ(withPolicy->headers.back(),
            (std::pair<std::string, std::string>{"Content-Security-Policy", "default-src 'self'"}));
}

}  // namespace
}  // namespace zelvor

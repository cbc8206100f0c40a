// The update check: endpoint preparation, the JSON body reader, and the walk
// through the endpoint list against the host's HTTPS server on loopback.
// Runs in both builds; under Wine through Schannel.
#include <gtest/gtest.h>

#include <memory>

#if defined(__linux__)
#include "updater/support/https_test_server.hpp"  // runProcess
#endif

#include "updater/release.hpp"
#include "updater/support/shared_server_test.hpp"
#include "updater/update_check.hpp"

namespace zelvor::updater {
namespace {

TEST(EndpointText, PercentDecodingAsAWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/soft/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D",
       "https://h/soft/{{target}}/{{arch}}/{{current_version}}"},
      {"%7b%7Btarget%7D%7d", "{{target}}"},  // either case
      {"a%20b%2Fc", "a b/c"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"%%41", "%A"},
      {"%C3%A9", "\xC3\xA9"},
      {"\xC3\xA9", "\xC3\xA9"},                               // raw UTF-8 passes through
      {"%FF", "\xEF\xBF\xBD"},                                // never valid in UTF-8
      {"%C3", "\xEF\xBF\xBD"},                                // truncated sequence
      {"%E2%82x", "\xEF\xBF\xBDx"},                           // one U+FFFD for the maximal invalid part
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong: each byte on its own
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& [stored, decoded] : cases) EXPECT_EQ(decodeEndpointText(stored), decoded) << stored;
}

TEST(EndpointText, PlaceholdersFilledInOrder) {
  auto version = SemVer::parse("1.2.3-rc.1").value();
  const auto windows = UpdatePlatform::windowsX64();
  EXPECT_EQ(fillEndpointPlaceholders("/soft/{{target}}/{{arch}}/{{current_version}}", version, windows),
            "/soft/windows/x86_64/1.2.3-rc.1");
  EXPECT_EQ(fillEndpointPlaceholders("/{{arch}}/{{arch}}?a={{arch}}", version, windows), "/x86_64/x86_64?a=x86_64");
  EXPECT_EQ(fillEndpointPlaceholders("/{{target}}{{target}}/{{ arch }}", version, windows),
            "/windowswindows/{{ arch }}");
  EXPECT_EQ(fillEndpointPlaceholders("/soft/{{target}}/{{arch}}", version, UpdatePlatform{"linux", "aarch64"}),
            "/soft/linux/aarch64");
}

TEST(EndpointText, TheClientAsksForThePlatformItWasBuiltFor) {
  EXPECT_EQ(UpdatePlatform::windowsX64().key(), "windows-x86_64");
  const auto own = UpdatePlatform::ofThisBuild();
#if defined(__linux__)
  EXPECT_EQ(own.target, "linux");
  // The architecture names the kernel reports for the two Linux builds we make.
  const std::string machine = test::runProcess({"uname", "-m"}).value().out;
  EXPECT_EQ(std::string(own.arch) + "\n", machine);
#elif defined(_WIN32)
  EXPECT_EQ(own.key(), "windows-x86_64");
#endif
  auto version = SemVer::parse("0.0.1").value();
  EXPECT_EQ(fillEndpointPlaceholders("/{{target}}/{{arch}}", version),
            "/" + std::string(own.target) + "/" + std::string(own.arch));
}

template <typename Cases>
void expectJsonFaults(const Cases& cases) {
  for (const auto& [body, description] : cases) {
    auto r = parseJsonBody(body);
    ASSERT_FALSE(r.has_value()) << body;
    EXPECT_EQ(r.error().text, description) << body;
  }
}

TEST(JsonBody, DescribesFaultAndPlace) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\n\n  ", "EOF while parsing a value at line 3 column 2"},
      {"hello", "expected value at line 1 column 1"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 10"},  // where the reader noticed
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\":\n  x}", "expected value at line 2 column 3"},
  };
  expectJsonFaults(cases);
  EXPECT_TRUE(parseJsonBody(" {\"version\": \"1.0.0\"} \n").has_value());
}

TEST(JsonBody, NamesWhatTheReaderExpectedWhereTheTokenWasWrongAndPlacesNumbersTooLarge) {
  const std::pair<std::string, const char*> cases[] = {
      {":", "expected value at line 1 column 1"},
      {"{]", "key must be a string at line 1 column 2"},
      {"[\"k\":]", "expected `,` or `]` at line 1 column 5"},
      {std::string("[1,\0]", 5), "expected value at line 1 column 4"},  // the reader ends its input at a NUL
      {"{\"a\":\"\x01\"}", "invalid string at line 1 column 7"},
      {"[-]", "invalid number at line 1 column 3"},
      {"[1e999]", "number out of range at line 1 column 6"},
      {"{\"a\":\n 1e400}", "number out of range at line 2 column 6"},
  };
  expectJsonFaults(cases);
}

TEST(JsonBody, NestingPastTheLimitIsRefusedWhereItBeginsUnlessAFaultComesFirst) {
  const std::string deepest = std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']');
  EXPECT_TRUE(parseJsonBody(deepest).has_value());
  EXPECT_TRUE(parseJsonBody("\"" + std::string(1000, '[') + "\"").has_value());  // brackets in a string
  const std::pair<std::string, const char*> cases[] = {
      {std::string(kMaxJsonNesting + 1, '['), "recursion limit exceeded at line 1 column 129"},
      {"{\"a\":\n" + std::string(200, '{'), "key must be a string at line 2 column 2"},
      {"{\"a\\\"{\":\n" + std::string(4u << 20, '['), "recursion limit exceeded at line 2 column 128"},
      {"[1 " + std::string(200, '['), "expected `,` or `]` at line 1 column 4"},
      {"[] " + std::string(200, '['), "trailing characters at line 1 column 4"},
  };
  expectJsonFaults(cases);
}

TEST(RunCheck, NoEndpointsIsASetupError) {
  const SemVer current = SemVer::parse("0.0.1").value();
  UpdaterSettings settings;
  settings.endpoints = std::vector<Url>{};
  const char* text = "Unable to prepare the updater: Unable to check update, `url` is required.";
  auto r = runCheck(settings, current);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, UpdateErrorKind::Setup);
  EXPECT_EQ(r.error().text, text);
  settings.endpoints.reset();
  r = runCheck(settings, current);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, text);
}

class CheckAgainstServer : public test::SharedServerTest {
 protected:
  // Serves `body` at prefix()/relative and returns its URL path.
  static std::string serve(const std::string& relative, std::string_view body) {
    std::string path = prefix() + "/" + relative;
    root_.write(path.substr(1), body);
    return path;
  }

  static UpdaterSettings settingsFor(const std::vector<std::string>& urls) {
    UpdaterSettings settings;
    settings.extraCaFile = caFile();
    settings.endpoints = std::vector<Url>{};
    for (const auto& u : urls) {
      auto url = Url::parse(u);
      EXPECT_TRUE(url.has_value()) << u;
      if (url) settings.endpoints->push_back(*url);
    }
    return settings;
  }

  static std::string unreachable() {
    return "https://localhost:" + std::to_string(test::HostFixtures::shared().closedPort("trusted")) + "/nothing";
  }

  static std::string validRelease(const char* version) {
    return std::string(R"({"version": ")") + version + R"(", "notes": "n",
        "platforms": {"windows-x86_64": {"url": "https://dl.example.test/)" +
           version + R"(.zip", "signature": "c2ln"}}})";
  }

  // These tests read the Windows channel's descriptions, as the Windows client asks for them.
  static UpdateResult<AvailableUpdate> check(const UpdaterSettings& settings) {
    return runCheck(settings, kCurrent, HttpClientSettings::forUpdater(settings), UpdatePlatform::windowsX64());
  }

  static inline const SemVer kCurrent = SemVer::parse("0.0.1").value();
};

TEST_F(CheckAgainstServer, StoredEndpointIsDecodedFilledAndRead) {
  serve("soft/windows/x86_64/0.0.1", R"({"version": "v1.0.3", "notes": "Release notes",
      "pub_date": "2023-06-01T08:00:00+08:00", "url": "https://ignored.example.test/top.zip", "signature": "top",
      "platforms": {"windows-x86_64": {"url": "https://dl.example.test/1.0.3.zip", "signature": "c2lnbmF0dXJl",
                                       "with_elevated_task": true},
                    "linux-x86_64": {"url": "https://dl.example.test/linux.tar.gz", "signature": "bGludXg="}}})");
  auto settings =
      settingsFor({server_.url(prefix() + "/soft/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D")});
  auto r = check(settings);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_TRUE(r->shouldUpdate);
  EXPECT_EQ(r->version, "1.0.3");
  EXPECT_EQ(r->currentVersion, kCurrent);
  ASSERT_TRUE(r->date.has_value());
  EXPECT_EQ(r->date->displayText(), "2023-06-01 8:00:00.0 +08:00:00");
  EXPECT_EQ(r->body, "Release notes");
  // The per-platform form wins over the top-level url and signature.
  EXPECT_EQ(r->downloadUrl.text(), "https://dl.example.test/1.0.3.zip");
  EXPECT_EQ(r->signature, "c2lnbmF0dXJl");
  EXPECT_TRUE(r->withElevatedTask);
  EXPECT_TRUE(r->headers.empty());

  auto requests = server_.requestsUnder(prefix());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, prefix() + "/soft/windows/x86_64/0.0.1");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Connection"), "close");
  EXPECT_EQ(requests[0].header("User-Agent"), HttpClient::defaultUserAgent());
  auto encodings = requests[0].header("Accept-Encoding").value_or("");
  EXPECT_NE(encodings.find("gzip"), std::string::npos) << encodings;
  EXPECT_NE(encodings.find("deflate"), std::string::npos) << encodings;
}

// The walk through the endpoint list: what is remembered, what is forgotten,
// and what stops the walk before later endpoints are asked.
TEST_F(CheckAgainstServer, EndpointWalk) {
  struct Row {
    const char* name;
    std::vector<std::string> endpoints;  // "valid:V", "noversion", "nourl", "text", "empty", "unreachable", a status
    const char* error;                   // nullptr: the check succeeds with `version`
    const char* version;
    bool lastAsked;
  };
  const char* notFound = "Could not fetch a valid release JSON from the remote";
  const Row rows[] = {
      {"unreachable-then-valid", {"unreachable", "valid:1.0.0"}, nullptr, "1.0.0", true},
      {"204-stops", {"204", "valid:1.0.0"}, "No updates available", nullptr, false},
      {"404-alone", {"404"}, notFound, nullptr, true},
      {"unreachable-alone", {"unreachable"}, notFound, nullptr, true},
      {"500-then-valid", {"500", "valid:2.0.0"}, nullptr, "2.0.0", true},
      {"text-stops",
       {"text", "valid:1.0.0"},
       "Host API error: Network Error: Json Error: expected value at line 1 column 2",
       nullptr,
       false},
      {"empty-stops",
       {"empty", "valid:1.0.0"},
       "Host API error: Network Error: Json Error: EOF while parsing a value at line 1 column 0",
       nullptr,
       false},
      {"invalid-then-valid", {"nourl", "valid:1.0.0"}, nullptr, "1.0.0", true},
      {"noversion-then-unreachable",
       {"noversion", "unreachable"},
       "JSON error: missing field `version`",
       nullptr,
       true},
      {"noversion-then-404", {"noversion", "404"}, "JSON error: missing field `version`", nullptr, true},
      {"later-invalid-replaces", {"nourl", "noversion"}, "JSON error: missing field `version`", nullptr, true},
      {"valid-stops", {"valid:1.0.0", "204"}, nullptr, "1.0.0", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> urls;
    std::vector<std::string> paths;  // "" where nothing can be asked
    for (std::size_t i = 0; i < row.endpoints.size(); ++i) {
      const std::string& scenario = row.endpoints[i];
      std::string leaf = std::string(row.name) + "/" + std::to_string(i);
      std::string path;
      if (scenario.starts_with("valid:"))
        path = serve(leaf + ".json", validRelease(scenario.c_str() + 6));
      else if (scenario == "noversion")
        path = serve(leaf + ".json", R"({"url": "https://a.test/x", "signature": "s"})");
      else if (scenario == "nourl")
        path = serve(leaf + ".json", R"({"version": "3.0.0", "signature": "s"})");
      else if (scenario == "text")
        path = serve(leaf + ".txt", "this is not JSON");
      else if (scenario == "empty")
        path = serve(leaf + ".json", "");
      else if (scenario != "unreachable")
        path = "/status/" + scenario + prefix() + "/" + leaf;
      urls.push_back(scenario == "unreachable" ? unreachable() : server_.url(path));
      paths.push_back(path);
    }
    auto r = check(settingsFor(urls));
    if (row.error == nullptr) {
      ASSERT_TRUE(r.has_value()) << r.error().text;
      EXPECT_EQ(r->version, row.version);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text, row.error);
    }
    if (!paths.back().empty()) {
      auto asked = server_.requestsUnder(paths.back());
      EXPECT_EQ(asked.size(), row.lastAsked ? 1u : 0u);
    }
  }
}

TEST_F(CheckAgainstServer, TheBuildsOwnPlatformIsAskedForAndItsEntryTaken) {
  const auto own = UpdatePlatform::ofThisBuild();
  const std::string ownPath = "soft/" + std::string(own.target) + "/" + std::string(own.arch) + "/0.0.1";
  // Beside the Windows entry, unless the build is the Windows one (a key twice is a different question).
  const std::string windowsEntry =
      own == UpdatePlatform::windowsX64()
          ? ""
          : R"("windows-x86_64": {"url": "https://dl.example.test/windows.zip", "signature": "d2lu"}, )";
  serve(ownPath, R"({"version": "1.0.0", "platforms": {)" + windowsEntry + "\"" + own.key() +
                     R"(": {"url": "https://dl.example.test/own.zip", "signature": "b3du"}}})");
  auto settings =
      settingsFor({server_.url(prefix() + "/soft/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D")});
  auto r = runCheck(settings, kCurrent);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->downloadUrl.text(), "https://dl.example.test/own.zip");
  EXPECT_EQ(server_.requestsUnder(prefix()).at(0).path, prefix() + "/" + ownPath);

  // A release serving only Windows offers nothing to another platform.
  if (own == UpdatePlatform::windowsX64()) return;
  auto windowsOnly = serve("windows-only.json", validRelease("1.0.0"));
  auto missing = runCheck(settingsFor({server_.url(windowsOnly)}), kCurrent);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text, "the platform `" + own.key() + "` was not found on the response `platforms` object");
}

TEST_F(CheckAgainstServer, PlatformMissingEvenWhenNotNewer) {
  auto path = serve("release.json", R"({"version": "0.0.1",
      "platforms": {"linux-x86_64": {"url": "https://a.test/x", "signature": "s"},
                    "darwin-aarch64": {"url": "https://a.test/y", "signature": "s"}}})");
  auto r = check(settingsFor({server_.url(path)}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, UpdateErrorKind::PlatformNotFound);
  EXPECT_EQ(r.error().text, "the platform `windows-x86_64` was not found on the response `platforms` object");
}

TEST_F(CheckAgainstServer, SameVersionIsNotAnUpdate) {
  auto path = serve("release.json", validRelease("0.0.1"));
  auto r = check(settingsFor({server_.url(path)}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_FALSE(r->shouldUpdate);
  EXPECT_EQ(r->version, "0.0.1");
}

TEST_F(CheckAgainstServer, FiveRedirectsFollowedSixRefused) {
  serve("release.json", validRelease("1.0.0"));
  auto five = check(settingsFor({server_.url("/redirect/5" + prefix() + "/release.json")}));
  ASSERT_TRUE(five.has_value()) << five.error().text;
  EXPECT_EQ(five->version, "1.0.0");

  // Too many redirects is "no response": the next endpoint would be asked, here there is none.
  serve("six.json", validRelease("1.0.0"));
  auto six = check(settingsFor({server_.url("/redirect/6" + prefix() + "/six.json")}));
  ASSERT_FALSE(six.has_value());
  EXPECT_EQ(six.error().text, "Could not fetch a valid release JSON from the remote");
  std::vector<std::string> chain;
  for (const auto& req : server_.requests())
    if (req.path.ends_with(prefix() + "/six.json")) chain.push_back(req.path);
  ASSERT_EQ(chain.size(), 6u) << "the first request and five redirects";
  EXPECT_EQ(chain.back(), "/redirect/1" + prefix() + "/six.json");
}

TEST_F(CheckAgainstServer, EncodedReleaseIsDecoded) {
  serve("release.json", validRelease("1.4.0"));
  for (const char* encoding : {"gzip", "deflate"}) {
    auto r = check(settingsFor({server_.url("/" + std::string(encoding) + prefix() + "/release.json")}));
    ASSERT_TRUE(r.has_value()) << encoding << ": " << r.error().text;
    EXPECT_EQ(r->version, "1.4.0") << encoding;
  }
}

// No answer may fill the memory: a release description that announces or
// decodes to more than the limit is refused as soon as that shows, and the
// check stops there as for a body that is not JSON.
TEST_F(CheckAgainstServer, AnAnswerLargerThanTheLimitIsRefusedAtOnce) {
  ASSERT_EQ(kMaxReleaseDescriptionBytes, 4u << 20);
  std::string atTheLimit = validRelease("1.0.0");
  atTheLimit.append(kMaxReleaseDescriptionBytes - atTheLimit.size(), ' ');
  std::string pastTheLimit = atTheLimit + " ";
  const std::string tooLarge = "Host API error: Network Error: the answer is larger than 4 MiB";
  const std::pair<std::string, const char*> rows[] = {
      {serve("at-the-limit.json", atTheLimit), nullptr},
      {"/chunked" + serve("at-the-limit-unannounced.json", atTheLimit), nullptr},
      {serve("one-byte-more.json", pastTheLimit), tooLarge.c_str()},
      {"/chunked" + serve("one-byte-more-unannounced.json", pastTheLimit), tooLarge.c_str()},
      // About a megabyte each, decoding to a gigabyte.
      {"/bomb/gzip/1024", tooLarge.c_str()},
      {"/bomb/deflate/1024", tooLarge.c_str()},
      {"/endless", tooLarge.c_str()},
      // Announced and never sent: a check that waited for the body would wait out its read time-out.
      {"/announce/4194305", tooLarge.c_str()},
      {"/announce/99999999999999999999", tooLarge.c_str()},
  };
  const std::string later = serve("later.json", validRelease("2.0.0"));
  for (const auto& [path, error] : rows) {
    SCOPED_TRACE(path);
    auto settings = settingsFor({server_.url(path), server_.url(later)});
    settings.readTimeoutSeconds = 10;
    auto r = check(settings);
    if (error == nullptr) {
      ASSERT_TRUE(r.has_value()) << r.error().text;
      EXPECT_EQ(r->version, "1.0.0");
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, UpdateErrorKind::HostApi);
    EXPECT_EQ(r.error().text, error);
  }
  EXPECT_TRUE(server_.requestsUnder(later).empty()) << "a refused answer ends the walk";
}

TEST_F(CheckAgainstServer, UnparsableRequestUrlStopsAtOnce) {
  auto valid = serve("release.json", validRelease("1.0.0"));
  // Decoding turns %20 into a space, which no absolute URL may hold.
  auto r = check(settingsFor({server_.url(prefix() + "/a%20b"), server_.url(valid)}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, UpdateErrorKind::HostApi);
  EXPECT_TRUE(r.error().text.starts_with("Host API error: ")) << r.error().text;
  EXPECT_TRUE(server_.requestsUnder(prefix()).empty());
}

}  // namespace
}  // namespace zelvor::updater

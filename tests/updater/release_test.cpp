// Reading the release description and its RFC 3339 publication date.
#include "updater/release.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "updater/rfc3339.hpp"

namespace zelvor::updater {
namespace {

using nlohmann::json;

// The Windows channel's key; the reader treats every platform's entry alike.
constexpr std::string_view kWindowsKey = "windows-x86_64";
// Only the two mandatory fields, so withElevatedTask takes its default. The text is spliced into a
// larger document and must stay a complete JSON object.
constexpr const char* kEntry = R"({"url": "https://dl.example.test/app.zip", "signature": "c2ln"})";

// A per-platform description for version `version` listing this platform.
json perPlatform(const char* version) {
  // The version is inserted without escaping, so it must be valid inside a JSON string as it
  // stands.
  return json::parse(std::string(R"({"version": ")") + version + R"(", "platforms": {"windows-x86_64": )" + kEntry +
                     "}}");
}

// Both members point at string literals, so the table owns nothing.
struct RejectCase {
  const char* body;
  const char* text;  // the whole error text
};

TEST(ParseRelease, RejectsWithTheReadersDescription) {
  // Several cases fix the order of checks: an empty object complains about the version, not the
  // url. "name" is another spelling of "version", hence the duplicate when both appear. Only a
  // lowercase v is stripped, so "V1.0.0" fails in the major number and "v" leaves an empty string.
  // A null url counts as not set in the single form but is a type error inside a platform entry.
  const RejectCase cases[] = {
      {R"({})", "JSON error: missing field `version`"},
      {R"({"url": "https://a.test/x", "signature": "s"})", "JSON error: missing field `version`"},
      {R"({"version": 5, "url": "https://a.test/x", "signature": "s"})",
       "JSON error: invalid type: integer `5`, expected a string"},
      {R"({"version": null, "url": "https://a.test/x", "signature": "s"})",
       "JSON error: invalid type: null, expected a string"},
      {R"({"name": "1.0.0", "version": "1.0.0", "url": "https://a.test/x", "signature": "s"})",
       "JSON error: duplicate field `version`"},
      {R"({"version": "V1.0.0", "url": "https://a.test/x", "signature": "s"})",
       "JSON error: unexpected character in major version number"},
      {R"({"version": "1.0", "url": "https://a.test/x", "signature": "s"})",
       "JSON error: unexpected end of input while parsing patch version number"},
      {R"({"version": "v", "url": "https://a.test/x", "signature": "s"})",
       "JSON error: empty string, expected a semver version"},
      {R"({"version": "1.0.0", "notes": 5, "url": "https://a.test/x", "signature": "s"})",
       "JSON error: invalid type: integer `5`, expected a string"},
      {R"({"version": "1.0.0", "pub_date": true, "url": "https://a.test/x", "signature": "s"})",
       "JSON error: invalid type: boolean `true`, expected a string"},
      // Single form: "url" is reported before "signature".
      {R"({"version": "1.0.0"})", "JSON error: the `url` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": null, "signature": "s"})",
       "JSON error: the `url` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": "https://a.test/x"})",
       "JSON error: the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": "https://a.test/x", "signature": null})",
       "JSON error: the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": "no url", "signature": "s"})",
       "JSON error: invalid value: string \"no url\", expected an absolute URL (relative URL without a base)"},
      {R"({"version": "1.0.0", "url": "https://a.test/x", "signature": 1.5})",
       "JSON error: invalid type: floating point `1.5`, expected a string"},
      {R"({"version": "1.0.0", "url": "https://a.test/x", "signature": "s", "with_elevated_task": "yes"})",
       "JSON error: invalid type: string \"yes\", expected a boolean"},
      // Per-platform form: every entry counts, not only this platform's.
      {R"({"version": "1.0.0", "platforms": []})",
       "JSON error: invalid type: sequence, expected a map of platform entries"},
      {R"({"version": "1.0.0", "platforms": {"windows-x86_64": {"url": "https://a.test/x", "signature": "s"},
                                             "linux-x86_64": {"url": "https://a.test/y"}}})",
       "JSON error: missing field `signature`"},
      {R"({"version": "1.0.0", "platforms": {"windows-x86_64": {"signature": "s"}}})",
       "JSON error: missing field `url`"},
      {R"({"version": "1.0.0", "platforms": {"windows-x86_64": {"url": null, "signature": "s"}}})",
       "JSON error: invalid type: null, expected a string"},
      {R"({"version": "1.0.0", "platforms": {"windows-x86_64": "https://a.test/x"}})",
       "JSON error: invalid type: string \"https://a.test/x\", expected a platform entry object"},
      {R"([])", "JSON error: invalid type: sequence, expected a release description object"},
  };
  // Every body must be well-formed JSON, since json::parse throws otherwise; parseRelease sees
  // parsed values only, and what is tested is their shape and content.
  for (const auto& c : cases) {
    auto r = parseRelease(json::parse(c.body));
    // This stops the test before error() is called on a result holding a value, which would be
    // undefined behaviour.
    ASSERT_FALSE(r.has_value()) << c.body;
    EXPECT_EQ(r.error().kind, UpdateErrorKind::ReleaseJson) << c.body;
    EXPECT_EQ(r.error().text, c.text) << c.body;
  }
}

TEST(ParseRelease, PubDateThatIsNotRfc3339IsNamed) {
  // The tail of the message is the date parser's own description, so only the prefix is fixed.
  auto r = parseRelease(
      json::parse(R"({"version": "1.0.0", "pub_date": "soon", "url": "https://a.test/x", "signature": "s"})"));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().text.starts_with("JSON error: invalid value for `pub_date`: ")) << r.error().text;
  // Being longer than the prefix proves that a description follows it.
  EXPECT_GT(r.error().text.size(), std::string_view("JSON error: invalid value for `pub_date`: ").size());
}

TEST(ParseRelease, VersionSpellings) {
  // Each entry is an object cut off before its closing brace; the loop appends the remaining
  // fields. Every leading v is removed, so "vv1.2.0" becomes "1.2.0", while a pre-release and
  // build suffix such as "-rc.1+b.7" is kept.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version": "v1.0.0")", "1.0.0"},
      {R"({"version": "vv1.2.0")", "1.2.0"},
      {R"({"name": "1.0.3-rc.1+b.7")", "1.0.3-rc.1+b.7"},
      {R"({"name": "v2.0.0")", "2.0.0"},
  };
  for (const auto& [start, canonical] : cases) {
    auto r = parseRelease(json::parse(std::string(start) + R"(, "url": "https://a.test/x", "signature": "s"})"));
    ASSERT_TRUE(r.has_value()) << start << ": " << r.error().text;
    EXPECT_EQ(r->version.text(), canonical);
  }
}

TEST(ParseRelease, SingleFormReadsEveryField) {
  // The unknown field "extra" must be ignored and not rejected, so that a description may carry
  // more than this reader knows.
  auto r = parseRelease(json::parse(R"({"version": "1.0.3", "notes": "Fixes", "pub_date": "2023-06-01T08:00:00Z",
      "url": "https://dl.example.test/a.zip", "signature": "c2ln", "with_elevated_task": true, "extra": [1]})"));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->notes, "Fixes");
  ASSERT_TRUE(r->pubDate.has_value());
  // The display text has no leading zero in the hour, at least one fraction digit, and an offset
  // that includes seconds.
  EXPECT_EQ(r->pubDate->displayText(), "2023-06-01 8:00:00.0 +00:00:00");
  // The pointer refers to an entry held by the release, so r has to stay alive while it is used.
  const auto* entry = r->entryFor(kWindowsKey);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->url.text(), "https://dl.example.test/a.zip");
  EXPECT_EQ(entry->signature, "c2ln");
  EXPECT_TRUE(entry->withElevatedTask);
  // The single form serves whichever platform asks.
  EXPECT_EQ(r->entryFor("linux-x86_64"), entry);
}

TEST(ParseRelease, NullOptionalsAreAbsent) {
  // A null "platforms" does not select the per-platform form. The reader falls back to the
  // top-level url and signature, which are therefore required here.
  auto r = parseRelease(json::parse(R"({"version": "1.0.0", "notes": null, "pub_date": null, "platforms": null,
      "url": "https://a.test/x", "signature": "s"})"));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_FALSE(r->notes.has_value());
  EXPECT_FALSE(r->pubDate.has_value());
  ASSERT_NE(r->entryFor(kWindowsKey), nullptr);
  // A missing with_elevated_task means false.
  EXPECT_FALSE(r->entryFor(kWindowsKey)->withElevatedTask);
}

TEST(ParseRelease, PerPlatformFormIgnoresTopLevelEntry) {
  // The presence of "platforms" decides the form. The values set next would be type errors in the
  // single form, so a successful parse shows that they are skipped.
  auto body = perPlatform("1.0.0");
  body["url"] = 5;  // not even read
  body["signature"] = "top-level";
  body["with_elevated_task"] = "nonsense";
  auto r = parseRelease(body);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const auto* entry = r->entryFor(kWindowsKey);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->url.text(), "https://dl.example.test/app.zip");
  EXPECT_EQ(entry->signature, "c2ln");
  // A platform that is not listed is no parse error; the lookup returns null, and the top-level
  // fields do not stand in for it.
  EXPECT_EQ(r->entryFor("linux-x86_64"), nullptr);
}

TEST(Rfc3339, KeepsTheDateTimeAsWritten) {
  // The offset is kept and never applied: 18:30:05.5+05:30 still shows 18:30. Digits past the
  // ninth are cut, not rounded, so .123456789987 ends in 789. Lowercase t and z are accepted, and
  // -00:00 is shown as +00:00:00. Second 60 passes at 23:59 UTC on the last day of December,
  // whereas the rejection list has it at 08:00.
  const std::pair<const char*, const char*> cases[] = {
      {"2023-06-01T08:00:00Z", "2023-06-01 8:00:00.0 +00:00:00"},
      {"2023-06-01t08:00:00z", "2023-06-01 8:00:00.0 +00:00:00"},
      {"2023-06-01T18:30:05.5+05:30", "2023-06-01 18:30:05.5 +05:30:00"},
      {"2024-02-29T00:00:00.000000001-08:00", "2024-02-29 0:00:00.000000001 -08:00:00"},
      {"2023-06-01T08:00:00.123456789987Z", "2023-06-01 8:00:00.123456789 +00:00:00"},
      {"2016-12-31T23:59:60Z", "2016-12-31 23:59:60.0 +00:00:00"},
      {"0001-01-01T00:00:00-00:00", "0001-01-01 0:00:00.0 +00:00:00"},
  };
  for (const auto& [text, display] : cases) {
    auto dt = DateTimeWithOffset::parse(text);
    ASSERT_TRUE(dt.has_value()) << text << ": " << dt.error().text;
    EXPECT_EQ(dt->displayText(), display) << text;
  }
  auto dt = DateTimeWithOffset::parse("2023-06-01T18:30:05.25-03:15");
  ASSERT_TRUE(dt.has_value());
  // The fraction is stored in nanoseconds, so .25 becomes 250000000. The offset is in seconds and
  // its sign covers the minutes too: -03:15 is -(10800 + 900) = -11700.
  EXPECT_EQ((DateTimeWithOffset{2023, 6, 1, 18, 30, 5, 250000000, -(3 * 3600 + 15 * 60)}), *dt);
}

TEST(Rfc3339, RejectsWithADescription) {
  // The cases cover incomplete texts, a blank instead of T, a point without digits, and values out
  // of range. 29 February fails for 2023 although the accepted list has it for the leap year 2024.
  // The offset needs its colon and less than 24 hours, the year needs four digits, and nothing may
  // follow the offset.
  const char* cases[] = {
      "soon",
      "",
      "2023-06-01",
      "2023-06-01 08:00:00Z",
      "2023-06-01T08:00:00",
      "2023-06-01T08:00:00.Z",
      "2023-06-01T08:00Z",
      "2023-02-29T00:00:00Z",
      "2023-04-31T00:00:00Z",
      "2023-13-01T00:00:00Z",
      "2023-00-01T00:00:00Z",
      "2023-06-01T24:00:00Z",
      "2023-06-01T08:60:00Z",
      "2023-06-01T08:00:60Z",
      "2023-06-01T08:00:00+24:00",
      "2023-06-01T08:00:00+0530",
      "2023-06-01T08:00:00Zjunk",
      "23-06-01T08:00:00Z",
  };
  for (const char* text : cases) {
    auto dt = DateTimeWithOffset::parse(text);
    ASSERT_FALSE(dt.has_value()) << text;
    // Only the presence of a description is required here, not its wording.
    EXPECT_FALSE(dt.error().text.empty()) << text;
  }
}

}  // namespace
}  // namespace zelvor::updater

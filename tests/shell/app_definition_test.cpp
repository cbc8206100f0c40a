// The built-in definition and the values derived from it while it is built.
#include "src/app_definition.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/window_host.hpp"

namespace zelvor {
namespace {

// The definition is built on the first call and shared by the tests of this suite; the const
// reference keeps one test from changing what the next one sees. The two stars unwrap two layers:
// first the Result, then the handle it carries.
const AppDefinition& builtIn() {
  static auto definition = buildAppDefinition();
  EXPECT_TRUE(definition.has_value()) << definition.error().text;
  return **definition;
}

TEST(AppDefinition, MainWindowResolvesToTheDealerPageOnThePortalOrigin) {
  const AppDefinition& app = builtIn();
  ASSERT_EQ(app.windows.size(), 1u);
  const WindowDefinition& main = app.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "ZELVOR经销商端");
  // size() counts bytes, not characters. A name spelled like the title has six ASCII letters and
  // four Chinese characters of three UTF-8 bytes, so 6 + 12 = 18.
  EXPECT_EQ(app.productName.size(), 18u);
  auto address = resolveWindowUrl(app, main.url);
  ASSERT_TRUE(address) << address.error().text;
  // resolveWindowUrl answers with text, so it is parsed again to compare origin and path
  // separately. The portal's own path is "/", which makes "/dealer/" the part that comes from the
  // window's entry.
  auto url = Url::parse(*address);
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->sameOrigin(app.portalUrl));
  EXPECT_EQ(url->path(), "/dealer/");
  EXPECT_EQ(app.portalUrl.path(), "/");
  EXPECT_EQ(app.devPortalUrl, app.portalUrl);
}

TEST(AppDefinition, EndpointKeepsEncodedBracesAndThePortalOrigin) {
  const AppDefinition& app = builtIn();
  ASSERT_TRUE(app.updater.endpoints.has_value());
  ASSERT_EQ(app.updater.endpoints->size(), 1u);
  const Url& endpoint = app.updater.endpoints->front();
  // %7B and %7D are the encoded "{" and "}", so the path holds the {{target}}, {{arch}} and
  // {{current_version}} placeholders in encoded form. Code that fills them in must look for that
  // form, not for bare braces.
  EXPECT_EQ(endpoint.path(), "/soft/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D");
  EXPECT_TRUE(endpoint.text().ends_with("/soft/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D"));
  EXPECT_TRUE(endpoint.sameOrigin(app.portalUrl));
  EXPECT_EQ(endpoint.scheme(), "https");
  // A round trip through the text must change nothing: decoding would bring back bare braces, and
  // encoding twice would turn %7B into %257B.
  auto reparsed = Url::parse(endpoint.text());
  ASSERT_TRUE(reparsed);
  EXPECT_EQ(reparsed->text(), endpoint.text());
}

TEST(AppDefinition, VersionIconsAndUpdaterSettings) {
  const AppDefinition& app = builtIn();
  EXPECT_EQ(app.version.major, 0u);
  EXPECT_EQ(app.version.minor, 0u);
  EXPECT_EQ(app.version.patch, 1u);
  EXPECT_TRUE(app.version.preRelease.empty());
  EXPECT_TRUE(app.version.build.empty());
  EXPECT_EQ(app.version.text(), "0.0.1");
  // Four bytes a pixel: 32 * 32 * 4 = 4096, so the width below also fixes the height at 32.
  EXPECT_EQ(app.defaultWindowIcon.rgba.size(), 4096u);
  EXPECT_EQ(app.defaultWindowIcon.width, 32u);
  EXPECT_EQ(app.identifier, "com.zelvor.dev");
  EXPECT_EQ(app.updater.publicKey.size(), 152u);
  EXPECT_EQ(app.updater.windowsInstallMode, WindowsInstallMode::Passive);
  EXPECT_TRUE(app.updater.installerArgs.empty());
  EXPECT_TRUE(app.remoteAccess.empty());
  EXPECT_TRUE(app.assets.empty());
  EXPECT_EQ(app.bundleIcons.size(), 5u);
  // Icon paths are relative to the source tree, which therefore has to be present when the test
  // runs, not just when it is built.
  for (const auto& icon : app.bundleIcons)
    EXPECT_TRUE(std::filesystem::exists(std::string(ZELVOR_SOURCE_DIR) + "/" + icon)) << icon;
}

TEST(AppDefinition, ShellOpenPatternIsUnicodeAwareAndCaseSensitive) {
  const auto& pattern = builtIn().shellOpenPattern;
  ASSERT_TRUE(pattern.has_value());
  EXPECT_EQ(pattern->source(), R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  struct Case {
    const char* path;
    bool matches;
  } cases[] = {
      {"https://example.com", true},
      {"http://ab", true},
      {"https://a", false},    // one character after the prefix
      {"https://", false},     // nothing after the prefix
      {"https://ab", true},    // two characters, the first a word character
      {"https:///ab", false},  // the first character after "://" must be a word character
      {"mailto:ab", true},
      {"mailto:a", false},
      {"tel:12", true},
      {"tel:1", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"HTTPS://example.com", false},   // capitals: the pattern is case-sensitive
      {" https://example.com", false},  // leading space
      {"https://中文网站", true},       // \w is a Unicode word character
      {"mailto:用户@例子.公司", true},
  };
  // search() may match anywhere in the text, so it is the leading ^ that turns down the address
  // with a space in front.
  for (const auto& c : cases) EXPECT_EQ(pattern->search(c.path), c.matches) << c.path;
}

// Each pair is an optional built from two optional fields. A half-filled pair reads as absent
// instead of having its other half filled with a default, and a complete minimum does not help an
// incomplete maximum.
TEST(WindowDefinition, PairsTakeEffectOnlyWhenBothValuesArePresent) {
  WindowDefinition w;
  w.minWidth = 100;
  EXPECT_FALSE(w.minSize());
  w.minHeight = 50;
  ASSERT_TRUE(w.minSize());
  EXPECT_EQ(w.minSize()->width, 100);
  w.maxHeight = 10;
  EXPECT_FALSE(w.maxSize());
  w.x = 5;
  EXPECT_FALSE(w.position());
  w.y = 6;
  ASSERT_TRUE(w.position());
  EXPECT_EQ(w.position()->y, 6);
}

}  // namespace
}  // namespace zelvor

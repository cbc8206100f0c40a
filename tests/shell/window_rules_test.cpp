// The rules every backend's window follows, without a display: the page
// channel's secret and its reading of posted texts, the label and icon
// checks, centring, the resize zones and the theme rule.
#include "shell/window_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/page_channel.hpp"

namespace zelvor {
namespace {

// The secret is 32 lower-case hex digits. It is looked for in the script together with its double
// quotes, so it must stand there as one whole string literal.
TEST(PageChannel, TheSecretIsPerProcessHexAndFilledIntoTheLayerScript) {
  const std::string& secret = pageChannelSecret();
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Comparing addresses pins that every call returns the same stored string; a secret made anew on
  // each call would no longer match the one already written into a page's script.
  EXPECT_EQ(&pageChannelSecret(), &secret);
  const std::string script = webviewLayerScript("engine.post.bind(engine)", secret);
  EXPECT_NE(script.find('"' + secret + '"'), std::string::npos);
  EXPECT_NE(script.find("var post = engine.post.bind(engine);"), std::string::npos);
  EXPECT_NE(script.find("if (window !== window.top) return;"), std::string::npos);
  // No marker may be left over once the post expression and the secret have been filled in.
  EXPECT_EQ(script.find("__ZELVOR_"), std::string::npos);
}

// A posted text is the secret, then one kind letter, then the payload. With this 32-character
// secret the letter sits at index 32 and a message's text starts at index 33, so a bare "m" gives
// an empty message and a later copy of the secret is ordinary text. A close carries no text:
// whatever follows its "c" is dropped.
TEST(PageChannel, OnlyTextsCarryingTheSecretAreRead) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string raw;
    std::optional<ChannelText::Kind> kind;
    std::string text;
  };
  const std::vector<Case> cases{
      {secret + "m{\"cmd\":\"greet\"}", ChannelText::Kind::Message, "{\"cmd\":\"greet\"}"},
      {secret + "m", ChannelText::Kind::Message, ""},
      {secret + "mwith " + secret + " inside", ChannelText::Kind::Message, "with " + secret + " inside"},
      {secret + "c", ChannelText::Kind::Close, ""},
      {secret + "cignored", ChannelText::Kind::Close, ""},
      {"{\"cmd\":\"greet\"}", std::nullopt, ""},                  // a sub-frame's raw post
      {"fedcba9876543210fedcba9876543210m{}", std::nullopt, ""},  // a guessed secret
      {secret, std::nullopt, ""},                                 // no kind
      {secret + "x{}", std::nullopt, ""},                         // unknown kind
      {secret.substr(1) + "m{}", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto read = decodeChannelText(c.raw, secret);
    ASSERT_EQ(read.has_value(), c.kind.has_value()) << c.raw;
    // The assertion above has made both optionals agree, so past this line c.kind holds a value
    // and can be dereferenced.
    if (!read) continue;
    EXPECT_EQ(read->kind, *c.kind) << c.raw;
    EXPECT_EQ(read->text, c.text) << c.raw;
  }
  // Every text begins with the empty string, so without this rule "m{}" would read as a valid
  // message.
  EXPECT_FALSE(decodeChannelText("m{}", ""));  // never an empty secret
  EXPECT_TRUE(isMouseText("__WEBVIEW_LEFT_MOUSE_DOWN__"));
  EXPECT_TRUE(isMouseText("__WEBVIEW_MOUSE_MOVE__"));
  // The mouse texts are matched whole: one trailing space is enough to make it something else.
  EXPECT_FALSE(isMouseText("__WEBVIEW_MOUSE_MOVE__ "));
}

// The origin is the monitor's corner plus half the size difference, and the division comes before
// the addition. In the last case 1280 - 1001 = 279 halves to 139 and -1280 + 139 = -1141; halving
// after adding would truncate -1140.5 to -1140 instead.
TEST(WindowRules, CentresTheClientAreaOnTheFullMonitorWithIntegerDivision) {
  struct Case {
    PhysicalRect monitor;
    PhysicalSize client;
    PhysicalPosition expected;
  };
  for (const Case& c : {
           Case{{0, 0, 1920, 1080}, {1440, 900}, {240, 90}},
           Case{{0, 0, 1920, 1080}, {2880, 1800}, {-480, -360}},   // larger than the monitor (scale 2)
           Case{{0, 0, 1366, 768}, {1440, 900}, {-37, -66}},       // odd differences truncate toward zero
           Case{{1920, 0, 2560, 1440}, {1440, 900}, {2480, 270}},  // a second monitor to the right
           Case{{-1280, -200, 1280, 1024}, {1001, 801}, {-1141, -89}},
       }) {
    EXPECT_EQ(centredClientOrigin(c.monitor, c.client), c.expected)
        << c.monitor.x << "," << c.monitor.y << " " << c.monitor.width << "x" << c.monitor.height;
  }
  EXPECT_EQ(toLogicalUnits(1440.0), 1440);
  // A half rounds up here, where truncation would give 899.
  EXPECT_EQ(toLogicalUnits(899.5), 900);
}

// The window is 400 x 300 with a band 5 wide. Coordinates 0 to 4 lie in the left or top band, so
// (4, 4) is in both and gives a corner, while (5, 0) is only in the top one. At the far side 394
// is still inside. Points outside the window, such as x = -1 or x = 400, have no edge.
TEST(WindowRules, ResizeZonesOfAFramelessWindow) {
  using E = ResizeEdge;
  struct Case {
    int x, y;
    std::optional<E> edge;
  };
  for (const Case& c :
       {Case{0, 0, E::NorthWest}, Case{4, 4, E::NorthWest}, Case{5, 0, E::North}, Case{399, 0, E::NorthEast},
        Case{0, 150, E::West}, Case{399, 150, E::East}, Case{0, 299, E::SouthWest}, Case{200, 299, E::South},
        Case{396, 296, E::SouthEast}, Case{5, 5, std::nullopt}, Case{394, 294, std::nullopt},
        Case{-1, 10, std::nullopt}, Case{400, 10, std::nullopt}}) {
    EXPECT_EQ(resizeEdgeAt(c.x, c.y, 400, 300, 5), c.edge) << c.x << "," << c.y;
  }
}

// The empty label passes, since the rule only forbids characters and asks for no minimum length.
TEST(WindowRules, LabelsTakeLettersAndDigitsOfAnyScriptAndFourMarks) {
  for (const std::string label : {"main", "", "a-b/c:d_e", "主窗口", "Ωmega2", "٣"})
    EXPECT_TRUE(isValidLabel(label)) << label;
  for (const std::string label : {"a b", "a.b", "a\\b", "main!", "a\nb"}) EXPECT_FALSE(isValidLabel(label)) << label;
  EXPECT_EQ(labelRuleText("Window label"),
            "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
}

TEST(WindowRules, AnIconHoldsExactlyItsPixels) {
  EXPECT_TRUE(checkIcon(RgbaImage{std::vector<std::uint8_t>(32 * 32 * 4), 32, 32}));
  // The data for 32 x 32 must be 4096 bytes: one byte less and one whole pixel more both fail. An
  // image of 0 x 0 with no data does match its own product, so refusing it takes a check on the
  // sides themselves.
  for (const RgbaImage& icon : {RgbaImage{std::vector<std::uint8_t>(32 * 32 * 4 - 1), 32, 32},
                                RgbaImage{std::vector<std::uint8_t>(32 * 32 * 4 + 4), 32, 32}, RgbaImage{{}, 0, 0},
                                RgbaImage{std::vector<std::uint8_t>(4), 1, 0}}) {
    auto checked = checkIcon(icon);
    ASSERT_FALSE(checked) << icon.width << "x" << icon.height << " " << icon.rgba.size();
    EXPECT_EQ(checked.error().text,
              "invalid icon: the RGBA data must hold exactly width x height pixels of 4 bytes each");
  }
}

// The first argument says that apps are dark, the second that high contrast is on. High contrast
// wins over dark.
TEST(WindowRules, DarkOnlyWhenAppsAreDarkAndHighContrastIsOff) {
  EXPECT_EQ(systemTheme(false, false), Theme::Light);
  EXPECT_EQ(systemTheme(true, false), Theme::Dark);
  EXPECT_EQ(systemTheme(true, true), Theme::Light);
  EXPECT_EQ(systemTheme(false, true), Theme::Light);
}

}  // namespace
}  // namespace zelvor

// The GTK backend's display-free logic: the GLib loop's wake-ups, the page
// channel's secret and its reading of posted texts, window placement
// arithmetic, the system theme rule and the paths of a drop. Runs without an
// X server.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/gtk/glib_loop.hpp"
#include "shell/gtk/file_drop.hpp"
#include "shell/gtk/page_channel.hpp"
#include "shell/gtk/system_theme.hpp"
#include "shell/gtk/window_placement.hpp"

namespace zelvor::gtk {
namespace {

struct NoopDriver : UiLoop::Driver {
  void onReady() override {}
  void onIdle() override {}
};

TEST(GlibLoop, WakesTheUiThreadForEachThreadsPostsInOrderAndRefusesThemOnceGone) {
  UiThread ui;
  {
    GlibLoop loop(ui);
    constexpr int kThreads = 3, kPerThread = 100;
    std::vector<std::vector<int>> seen(kThreads);  // touched on the UI thread only
    int runs = 0;
    std::vector<std::jthread> posters;
    for (int t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          EXPECT_TRUE(ui.post([&, t, i] {
            seen[t].push_back(i);
            if (++runs == kThreads * kPerThread) loop.exit(0);
          }));
        }
      });
    }
    NoopDriver driver;
    EXPECT_EQ(loop.run(driver), 0);
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(seen[t].size(), std::size_t{kPerThread});
      for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(seen[t][i], i) << "thread " << t;
    }
  }
  Result<void> fromWorker;
  std::thread([&] { fromWorker = ui.post([] {}); }).join();
  EXPECT_FALSE(fromWorker);
}

TEST(PageChannel, TheSecretIsPerProcessHexAndFilledIntoTheLayerScript) {
  const std::string& secret = pageChannelSecret();
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(&pageChannelSecret(), &secret);
  const std::string script = webviewLayerScript(secret);
  EXPECT_NE(script.find('"' + secret + '"'), std::string::npos);
  EXPECT_NE(script.find(std::string("window.webkit.messageHandlers.") + kPageChannelName), std::string::npos);
  EXPECT_EQ(script.find("__ZELVOR_"), std::string::npos);
}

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
      {"{\"cmd\":\"greet\"}", std::nullopt, ""},                    // a sub-frame's raw post
      {"fedcba9876543210fedcba9876543210m{}", std::nullopt, ""},  // a guessed secret
      {secret, std::nullopt, ""},                                   // no kind
      {secret + "x{}", std::nullopt, ""},                           // unknown kind
      {secret.substr(1) + "m{}", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto read = decodeChannelText(c.raw, secret);
    ASSERT_EQ(read.has_value(), c.kind.has_value()) << c.raw;
    if (!read) continue;
    EXPECT_EQ(read->kind, *c.kind) << c.raw;
    EXPECT_EQ(read->text, c.text) << c.raw;
  }
  EXPECT_FALSE(decodeChannelText("m{}", ""));  // never an empty secret
  EXPECT_TRUE(isMouseText("__WEBVIEW_LEFT_MOUSE_DOWN__"));
  EXPECT_TRUE(isMouseText("__WEBVIEW_MOUSE_MOVE__"));
  EXPECT_FALSE(isMouseText("__WEBVIEW_MOUSE_MOVE__ "));
}

TEST(WindowPlacement, CentresTheClientAreaOnTheFullMonitorWithIntegerDivision) {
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
  EXPECT_EQ(toLogicalUnits(899.5), 900);
}

TEST(WindowPlacement, ResizeZonesOfAFramelessWindow) {
  using E = ResizeEdge;
  struct Case {
    int x, y;
    std::optional<E> edge;
  };
  for (const Case& c : {Case{0, 0, E::NorthWest}, Case{4, 4, E::NorthWest}, Case{5, 0, E::North},
                        Case{399, 0, E::NorthEast}, Case{0, 150, E::West}, Case{399, 150, E::East},
                        Case{0, 299, E::SouthWest}, Case{200, 299, E::South}, Case{396, 296, E::SouthEast},
                        Case{5, 5, std::nullopt}, Case{394, 294, std::nullopt}, Case{-1, 10, std::nullopt},
                        Case{400, 10, std::nullopt}}) {
    EXPECT_EQ(resizeEdgeAt(c.x, c.y, 400, 300, 5), c.edge) << c.x << "," << c.y;
  }
}

TEST(SystemTheme, DarkOnlyForADarkVariantWithoutHighContrast) {
  struct Case {
    bool preferDark;
    const char* name;
    Theme theme;
  };
  for (const Case& c : {Case{false, "Adwaita", Theme::Light}, Case{true, "Adwaita", Theme::Dark},
                        Case{false, "Adwaita-dark", Theme::Dark}, Case{false, "Adwaita:dark", Theme::Dark},
                        Case{false, "Yaru-Dark", Theme::Dark}, Case{false, "Darkly", Theme::Light},
                        Case{true, "HighContrast", Theme::Light}, Case{false, "HighContrastInverse-dark", Theme::Light},
                        Case{false, "", Theme::Light}}) {
    EXPECT_EQ(themeFromGtkSettings(c.preferDark, c.name), c.theme) << c.name << " " << c.preferDark;
  }
}

TEST(FileDrop, PathsOfFileUrisOnly) {
  EXPECT_EQ(filePathsFromUriList({"file:///tmp/a%20b.txt", "https://example.com/x", "file:///home/u/%E4%B8%AD",
                                  "file://remotehost/x", "not a uri"}),
            (std::vector<std::string>{"/tmp/a b.txt", "/home/u/\xE4\xB8\xAD"}));
}

}  // namespace
}  // namespace zelvor::gtk

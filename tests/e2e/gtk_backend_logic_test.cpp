// The GTK backend's display-free logic: the GLib loop's wake-ups, the engine's
// part of the page channel, GTK's theme settings read into the theme rule and
// the paths of a drop. Runs without an X server.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/gtk/engine_channel.hpp"
#include "platform/gtk/file_drop.hpp"
#include "platform/gtk/glib_loop.hpp"
#include "platform/gtk/system_theme.hpp"

namespace zelvor::gtk {
namespace {

// The loop test does its work through posts alone, so both hooks stay empty and only satisfy
// run().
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
    // Plain int without a lock: the posted closures all run on the thread inside loop.run(). The
    // 300th (3 threads times 100 posts) exits the loop, so run() returns only once each post has
    // been executed.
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
  // The loop left its scope while ui lives on, so this post has no loop to wake and must come back
  // as a failure. The join makes the result readable here.
  Result<void> fromWorker;
  std::thread([&] { fromWorker = ui.post([] {}); }).join();
  EXPECT_FALSE(fromWorker);
}

TEST(PageChannel, WebKitsHandlerIsTheEnginePartOfTheLayerScript) {
  const std::string script = engineLayerScript();
  EXPECT_NE(script.find(std::string("window.webkit.messageHandlers.") + kPageChannelName + ".postMessage.bind("),
            std::string::npos);
  EXPECT_NE(script.find('"' + pageChannelSecret() + '"'), std::string::npos);
  EXPECT_EQ(script.find("__ZELVOR_"), std::string::npos);
}

TEST(SystemTheme, DarkOnlyForADarkVariantWithoutHighContrast) {
  struct Case {
    bool preferDark;
    const char* name;
    Theme theme;
  };
  // "-dark" and ":dark" both count as a dark variant, in either case, but "Darkly" does not
  // because nothing separates the word. High contrast outranks both the preference and the suffix.
  for (const Case& c : {Case{false, "Adwaita", Theme::Light}, Case{true, "Adwaita", Theme::Dark},
                        Case{false, "Adwaita-dark", Theme::Dark}, Case{false, "Adwaita:dark", Theme::Dark},
                        Case{false, "Yaru-Dark", Theme::Dark}, Case{false, "Darkly", Theme::Light},
                        Case{true, "HighContrast", Theme::Light}, Case{false, "HighContrastInverse-dark", Theme::Light},
                        Case{false, "", Theme::Light}}) {
    EXPECT_EQ(themeFromGtkSettings(c.preferDark, c.name), c.theme) << c.name << " " << c.preferDark;
  }
}

TEST(FileDrop, PathsOfFileUrisOnly) {
  // Escapes are decoded to raw bytes, so %20 becomes a space and %E4%B8%AD one three-byte UTF-8
  // character. Entries that name another host, scheme or no URI are dropped, and the rest keep
  // their order.
  EXPECT_EQ(filePathsFromUriList({"file:///tmp/a%20b.txt", "https://example.com/x", "file:///home/u/%E4%B8%AD",
                                  "file://remotehost/x", "not a uri"}),
            (std::vector<std::string>{"/tmp/a b.txt", "/home/u/\xE4\xB8\xAD"}));
}

}  // namespace
}  // namespace zelvor::gtk

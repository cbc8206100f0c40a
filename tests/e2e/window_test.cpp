// The native window as X sees it: title, client area and position at scale 1
// and 2, the events of moving and resizing it, and the system theme.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "e2e/support/e2e_fixture.hpp"

namespace zelvor::e2e {
namespace {

struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

XGeometry xGeometry(const std::string& windowId) {
  const std::string info = runTool({"xwininfo", "-id", windowId});
  auto field = [&](const std::string& name) {
    std::smatch m;
    const std::regex pattern(name + ":\\s+(-?\\d+)");
    return std::regex_search(info, m, pattern) ? std::stoi(m[1]) : -99999;
  };
  return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

class NativeWindowTest : public WindowTest {};

TEST_F(NativeWindowTest, TitleAndCentredClientAreaAtScaleOne) {
  auto client = startLoadedClient();
  const std::string id = windowId(*client);
  EXPECT_EQ(runTool({"xprop", "-id", id, "_NET_WM_NAME"}), "_NET_WM_NAME(UTF8_STRING) = \"ZELVOR经销商端\"\n");
  // Named after the identifier, as its desktop entry is: the toolkit's program
  // name (also the Wayland app id) and class.
  EXPECT_EQ(runTool({"xprop", "-id", id, "WM_CLASS"}), "WM_CLASS(STRING) = \"com.zelvor.dev\", \"com.zelvor.dev\"\n");
  // The 32 x 32 window icon: width, height, then 1024 pixels.
  const std::string icon = runTool({"xprop", "-id", id, "-notype", "32c", "_NET_WM_ICON"});
  EXPECT_TRUE(icon.starts_with("_NET_WM_ICON = 32, 32, ")) << icon.substr(0, 80);
  EXPECT_EQ(std::count(icon.begin(), icon.end(), ','), 1 + 1024) << icon.substr(0, 80);
  // 1920 x 1080 screen: (1920 - 1440) / 2 = 240, (1080 - 900) / 2 = 90. No window
  // manager means no frame, so the client area's corner is the window's.
  const XGeometry g = xGeometry(id);
  EXPECT_EQ(g.width, 1440);
  EXPECT_EQ(g.height, 900);
  EXPECT_EQ(g.x, 240);
  EXPECT_EQ(g.y, 90);
  EXPECT_EQ(ask(*client, "geometry", "geometry "), "geometry 1440 900 240 90 1.000000");
}

TEST_F(NativeWindowTest, ScaleTwoDoublesThePhysicalClientArea) {
  auto client = startLoadedClient({}, {{"GDK_SCALE", "2"}});
  const XGeometry g = xGeometry(windowId(*client));
  EXPECT_EQ(g.width, 2880);
  EXPECT_EQ(g.height, 1800);
  // Physical arithmetic: (1920 - 2880) / 2 = -480, (1080 - 1800) / 2 = -360.
  EXPECT_EQ(g.x, -480);
  EXPECT_EQ(g.y, -360);
  EXPECT_EQ(ask(*client, "geometry", "geometry "), "geometry 2880 1800 -480 -360 2.000000");
  // The page sees 1440 CSS pixels at a device pixel ratio of 2.
  EXPECT_TRUE(client->waitForLine("message " + portal_->origin() + "dealer/\tloaded 1440 2"));
}

TEST_F(NativeWindowTest, MovingResizingAndTheSystemThemeRaiseWindowEvents) {
  auto client = startLoadedClient();
  const std::string id = windowId(*client);
  std::size_t from = client->lineCount();
  runTool({"xdotool", "windowsize", id, "800", "600"});
  EXPECT_TRUE(client->waitForLine("event resized 800 600", from));
  runTool({"xdotool", "windowmove", id, "10", "20"});
  EXPECT_TRUE(client->waitForLine("event moved 10 20", from));

  // The system theme as GTK publishes it; the page's colour scheme follows.
  const std::string dealer = "message " + portal_->origin() + "dealer/\t";
  const std::string askScheme =
      "eval window.ipc.postMessage('dark ' + matchMedia('(prefers-color-scheme: dark)').matches)";
  from = client->lineCount();
  client->send("theme Adwaita-dark");
  EXPECT_TRUE(client->waitForLine("event theme-changed dark", from));
  client->send(askScheme);
  EXPECT_TRUE(client->waitForLine(dealer + "dark true", from));
  from = client->lineCount();
  client->send("theme Adwaita");
  EXPECT_TRUE(client->waitForLine("event theme-changed light", from));
  client->send(askScheme);
  EXPECT_TRUE(client->waitForLine(dealer + "dark false", from));
}

TEST_F(NativeWindowTest, FocusAndBlurFollowTheKeyboardFocus) {
  usePrivateDisplay();  // the test moves the X input focus around
  auto client = startLoadedClient();
  const std::string id = windowId(*client);
  std::size_t from = client->lineCount();
  // Another top-level window takes the focus, then the client gets it back.
  const std::string other = ask(*client, "dragsource 1740 100 /tmp", "dragsource-ready ").substr(17);
  ASSERT_FALSE(other.empty());
  x({"xdotool", "windowfocus", "--sync", other});
  EXPECT_TRUE(client->waitForLine("event blur", from));
  from = client->lineCount();
  x({"xdotool", "windowfocus", "--sync", id});
  EXPECT_TRUE(client->waitForLine("event focus", from));
  // The web view has the keyboard focus: keys reach the page.
  x({"xdotool", "key", "a"});
  EXPECT_TRUE(client->waitForLine("message " + portal_->origin() + "dealer/\tkey a", from));
}

}  // namespace
}  // namespace zelvor::e2e

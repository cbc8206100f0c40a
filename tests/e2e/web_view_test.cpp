// The web view's own behaviour: the host scheme with its empty asset table,
// zoom staying off, script evaluation finishing every engine call, and file
// drops that never navigate.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/support/e2e_fixture.hpp"

namespace zelvor::e2e {
namespace {

class WebViewTest : public WindowTest {
 protected:
  std::string dealer() const { return "message " + portal_->origin() + "dealer/\t"; }
};

TEST_F(WebViewTest, HostSchemeRequestsFailAfterTheFallbackLine) {
  auto client = startLoadedClient();
  const std::size_t from = client->lineCount();
  client->send(
      "eval fetch('host://localhost/anything').then((r) => window.ipc.postMessage('host answered ' + r.status),"
      " () => window.ipc.postMessage('host failed'))");
  EXPECT_TRUE(client->waitForLine(dealer() + "host failed", from));
  // The fallback line goes to stderr, a stream of its own: wait for it there.
  EXPECT_TRUE(client->waitForStderr("Asset `anything` not found; fallback to anything.html\n")) << client->stderrText();
}

TEST_F(WebViewTest, TheUsersLanguageIsTheEnginesPreferredLanguage) {
  auto client = startLoadedClient({}, {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "de_CH.UTF-8"}});
  const std::size_t from = client->lineCount();
  client->send("eval window.ipc.postMessage('language ' + navigator.language)");
  EXPECT_TRUE(client->waitForLine(dealer() + "language de-CH", from));
}

TEST_F(WebViewTest, ControlWheelAndControlPlusDoNotZoom) {
  usePrivateDisplay();
  auto client = startLoadedClient();
  const std::string id = windowId(*client);
  std::size_t from = client->lineCount();
  x({"xdotool", "windowfocus", "--sync", id});
  x({"xdotool", "mousemove", "--window", id, "700", "400"});
  x({"xdotool", "key", "ctrl+plus"});
  x({"xdotool", "keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl"});
  // The page saw the keys and the wheel, so they reached the web view...
  EXPECT_TRUE(client->waitForLine(dealer() + "key ctrl+", from));
  EXPECT_TRUE(client->waitForLine(dealer() + "wheel ctrl", from));
  // ...and nothing zoomed: neither the engine's level nor the page's width.
  EXPECT_EQ(ask(*client, "zoom", "zoom "), "zoom 1.000000");
  from = client->lineCount();
  client->send("eval window.ipc.postMessage('width ' + innerWidth)");
  EXPECT_TRUE(client->waitForLine(dealer() + "width 1440", from));
}

TEST_F(WebViewTest, EveryScriptEvaluationFinishes) {
  auto client = startLoadedClient();
  // Posted from the client's stdin thread, as the bridge's tasks post replies.
  EXPECT_FALSE(ask(*client, "evalmany 2000", "evalmany-posted").empty());
  std::size_t from = client->lineCount();
  client->send("eval window.ipc.postMessage('after many')");
  ASSERT_TRUE(client->waitForLine(dealer() + "after many", from));
  // The client answers once its count of unfinished engine calls is back to zero.
  EXPECT_EQ(ask(*client, "pendingzero", "pending "), "pending 0");
}

TEST_F(WebViewTest, ADroppedFileRaisesDropEventsAndNeverNavigates) {
  usePrivateDisplay();
  auto client = startLoadedClient();
  const std::string id = windowId(*client);
  const std::string file = temp_->path() + "/dropped file.txt";
  std::ofstream(file) << "dropped";
  std::size_t from = client->lineCount();
  // A real XDND drag from a second window of the client's, driven by the pointer.
  auto source = ask(*client, "dragsource 1740 100 " + file, "dragsource-ready ");
  ASSERT_FALSE(source.empty());
  x({"xdotool", "mousemove", "1800", "160", "mousedown", "1"});
  for (int px = 1760; px >= 1000; px -= 40) x({"xdotool", "mousemove", std::to_string(px), "400"});
  EXPECT_TRUE(client->waitForLine("event file-drop-hover", from));
  x({"xdotool", "mouseup", "1"});
  auto dropped = client->waitForLine("event file-drop ", from);
  ASSERT_TRUE(dropped);
  // Client coordinates: the window's corner is at (240, 90).
  EXPECT_EQ(*dropped, "event file-drop 760 310 " + file);
  // Still the dealer page: the engine never opened the file.
  from = client->lineCount();
  client->send("eval window.ipc.postMessage('still ' + location.href)");
  EXPECT_TRUE(client->waitForLine(dealer() + "still " + portal_->origin() + "dealer/", from));
  EXPECT_EQ(ask(*client, "url", "url "), "url " + portal_->origin() + "dealer/");

  // A drag that comes over the view and goes back out is cancelled.
  from = client->lineCount();
  x({"xdotool", "mousemove", "1800", "160", "mousedown", "1"});
  for (int px = 1760; px >= 1200; px -= 40) x({"xdotool", "mousemove", std::to_string(px), "400"});
  EXPECT_TRUE(client->waitForLine("event file-drop-hover", from));
  for (int px = 1240; px <= 1800; px += 40) x({"xdotool", "mousemove", std::to_string(px), "160"});
  x({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(client->waitForLine("event file-drop-cancelled", from));
  EXPECT_TRUE(client->linesStartingWith("event file-drop ").size() == 1);
}

}  // namespace
}  // namespace zelvor::e2e

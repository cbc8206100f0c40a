// A window that has the keyboard focus before its web view exists hands it
// into the page once the web view is made. Its own program, run alone: a
// shown window's focus is the display's, and windows of tests running beside
// it would take it.
#include <gtest/gtest.h>

#include "platform/windows/webview2_host.hpp"
#include "support/stand_in_engine.hpp"

namespace zelvor::windows {
namespace {

TEST(WebView2Focus, FocusedWindowHandsTheFocusIntoThePageAtCreation) {
  auto& engine = zelvor::testing::StandInEngine::instance();
  engine.reset();
  zelvor::testing::TestParentWindow parent(640, 480);
  ASSERT_NE(parent.handle(), nullptr);
  ShowWindow(parent.handle(), SW_SHOW);
  SetFocus(parent.handle());
  ASSERT_EQ(GetFocus(), parent.handle());

  WindowSpec windowSpec;
  windowSpec.label = "main";
  windowSpec.webView.url = "https://portal.test/dealer/";
  windowSpec.webView.profileFolder = "C:\\users\\profiles\\focus";
  auto host = createWebView2Host(parent.handle(), windowSpec, {});
  ASSERT_TRUE(host) << host.error().text;

  const auto calls = engine.calls();
  ASSERT_GE(calls.size(), 2u);
  // Handed on last before the first navigation, when the page exists.
  EXPECT_EQ(calls[calls.size() - 2], "MoveFocus 0");
  EXPECT_EQ(calls.back(), "Navigate https://portal.test/dealer/");
  EXPECT_EQ(GetFocus(), engine.pageWindow());
}

}  // namespace
}  // namespace zelvor::windows

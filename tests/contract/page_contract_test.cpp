// What every backend's web view must do: page texts from the top frame only,
// the host's own scheme answered, scripts run in the current top document.
// Needs a web engine that runs pages and their scripts: GTK's WebKit here.
// The Windows build has no WebView2 runtime on these machines, and its
// stand-in engine runs no script, so there the same rules are checked on the
// glue itself (tests/windows/webview2/).
//
// The sender rule differs by backend (shell/platform.hpp): the Windows glue
// drops a text whose sender is not of the current address's origin, which
// WebView2MessageTest checks on the glue; WebKitGTK gives no sender, so on
// GTK the top-frame and secret checks below are the whole rule.
#include <gtest/gtest.h>

#include "contract/support/contract_fixture.hpp"

namespace zelvor {
namespace {

TEST_F(BackendContract, PageTextsReachTheSinkFromTheTopFrameOnlyAndTheSchemeAnswers) {
  drive([&] {
    openWindow();
    ASSERT_TRUE(waitFor([&] { return sink_.said("data:200:application/json:{\"served\":\"仓库\"}"); }));
    ASSERT_TRUE(waitFor([&] { return sink_.said("missing:failed"); }));
    const auto messages = onUi([&] { return sink_.messages; });
    // Strings from the top frame, in order; no mouse text, nothing from the
    // sub-frame, nothing that was not a string.
    EXPECT_EQ(messages.front(), "top:object:true");
    for (const std::string& text : messages) {
      EXPECT_FALSE(isMouseText(text)) << text;
      EXPECT_NE(text, "sub-raw");
      EXPECT_NE(text, "sub-ipc");
      EXPECT_NE(text, "42");
    }
    // The first navigation was announced before the page's first text.
    const auto navigations = onUi([&] { return sink_.navigations; });
    ASSERT_FALSE(navigations.empty());
    EXPECT_NE(navigations.front().find("index.html"), std::string::npos) << navigations.front();
    // The handler sees requests in the scheme's own form.
    const auto requests = onUi([&] { return schemeRequests_; });
    for (const std::string url : {"host://localhost/index.html", "host://localhost/frame.html",
                                  "host://localhost/data.json", "host://localhost/missing.bin"}) {
      EXPECT_NE(std::ranges::find(requests, url), requests.end()) << url;
    }
  });
}

TEST_F(BackendContract, ScriptsRunInTheCurrentTopDocument) {
  drive([&] {
    openWindow();
    onUi([&] {
      window_->evaluateScript("window.ipc.postMessage('evaluated:' + document.title + ':' + (window === window.top))");
      window_->evaluateScript("throw new Error('a failing script is dropped')");
      window_->evaluateScript("window.ipc.postMessage('after the failure')");
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return sink_.said("evaluated:contract:true"); }));
    EXPECT_TRUE(waitFor([&] { return sink_.said("after the failure"); }));
  });
}

}  // namespace
}  // namespace zelvor

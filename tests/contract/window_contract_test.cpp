// What every backend's window must do: its title, size and centred place,
// and the close request with its veto. Runs on every backend, with a
// stand-in page where the build has no web engine.
#include <gtest/gtest.h>

#include "contract/support/contract_fixture.hpp"

namespace zelvor {
namespace {

TEST_F(BackendContract, TheWindowHasItsTitleSizeAndCentredPlace) {
  drive([&] {
    openWindow();
    EXPECT_EQ(onUi([&] { return window_->title(); }), uniqueTitle("window"));
    const double scale = onUi([&] { return window_->scaleFactor(); });
    const PhysicalSize expected{static_cast<std::uint32_t>(1440 * scale), static_cast<std::uint32_t>(900 * scale)};
    EXPECT_EQ(onUi([&] { return window_->innerSize(); }), expected);
    const auto monitor = onUi([&] { return window_->currentMonitor(); });
    ASSERT_TRUE(monitor);
    const PhysicalRect area{monitor->position.x, monitor->position.y, static_cast<std::int32_t>(monitor->size.width),
                            static_cast<std::int32_t>(monitor->size.height)};
    // The window's own top-left corner goes where the client area would be
    // centred: its frame (where one is drawn) sits off the exact centre.
    const PhysicalPosition centred = centredClientOrigin(area, expected);
    EXPECT_TRUE(waitFor([&] { return window_->outerPosition() == centred; }))
        << onUi([&] { return window_->outerPosition().x; }) << "," << onUi([&] { return window_->outerPosition().y; });
    EXPECT_TRUE(onUi([&] { return window_->isVisible() && window_->isDecorated() && window_->isResizable(); }));
    EXPECT_FALSE(shownWindowTitled(uniqueTitle("window")).empty());
  });
}

TEST_F(BackendContract, ACloseRequestCanBeVetoedAndOtherwiseDestroysTheWindow) {
  drive([&] {
    openWindow();
    onUi([&] { return sink_.vetoesLeft = 1; });
    const std::string xid = shownWindowTitled(uniqueTitle("window"));
    ASSERT_FALSE(xid.empty());
    requestClose(xid);
    ASSERT_TRUE(waitFor([&] { return sink_.closeRequests == 1; }));
    // Vetoed: the window stays, shown, and still runs its page.
    if (contract::hasWebEngine()) {
      onUi([&] {
        window_->evaluateScript("window.ipc.postMessage('still here')");
        return true;
      });
      EXPECT_TRUE(waitFor([&] { return sink_.said("still here"); }));
    }
    EXPECT_FALSE(onUi([&] { return sink_.destroyed; }));
    EXPECT_TRUE(onUi([&] { return window_->isVisible(); }));

    requestClose(xid);
    EXPECT_TRUE(waitFor([&] { return sink_.closeRequests == 2 && sink_.destroyed; }));
  });
}

}  // namespace
}  // namespace zelvor

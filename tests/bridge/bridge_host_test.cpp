// The bridge host's own records: a page-listener table per live window, and
// updater notifications handed to the core's loop listeners.
#include "bridge/bridge_host.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "bridge/support/bridge_host.hpp"
#include "shell/window.hpp"

namespace zelvor {
namespace {

// Nothing here tells the host to drop a table: attachWindow has to leave the host following the
// window's own events, so that a Destroyed event handed to the window is enough. Tables are found
// by label, and a label with no attached window answers null.
TEST(BridgeHostTables, AWindowHasItsPageListenerTableFromAttachUntilItIsDestroyed) {
  auto host = std::make_shared<bridge::BridgeHost>(nullptr);
  auto main = std::make_shared<Window>(std::weak_ptr<AppCore>{}, "main");
  auto other = std::make_shared<Window>(std::weak_ptr<AppCore>{}, "other");
  EXPECT_EQ(host->pageListeners("main"), nullptr);
  host->attachWindow(*main);
  host->attachWindow(*other);
  auto table = host->pageListeners("main");
  ASSERT_NE(table, nullptr);
  EXPECT_NE(host->pageListeners("other"), table);

  WindowEvent destroyed = window_event::Destroyed{};
  main->onWindowEvent(destroyed);
  EXPECT_EQ(host->pageListeners("main"), nullptr);
  // The second window keeps its table, so the cleanup goes by window and does not empty the whole
  // record.
  EXPECT_NE(host->pageListeners("other"), nullptr);
}

TEST(BridgeHostTables, AnUpdaterNotificationFromATaskReachesTheLoopListenersOnTheUiThread) {
  testing::BridgeHost page;
  auto host = std::make_shared<bridge::BridgeHost>(nullptr);
  host->bindCore(page.core().weak_from_this());
  std::vector<std::string> seen;
  const auto uiThread = std::this_thread::get_id();
  page.core().addLoopEventListener([&](const LoopEvent& event) {
    if (auto* note = std::get_if<loop_event::UpdaterNotification>(&event)) {
      EXPECT_EQ(std::this_thread::get_id(), uiThread);
      seen.push_back(note->name + " " + note->payloadJson);
    }
  });
  // The join comes before the pump, so the notification has to wait until pumpUntil runs the loop
  // on the test's own thread. A listener called straight from the posting thread would fail the
  // thread id check above.
  std::thread([&] { host->postUpdaterNotification("Pending", R"({"status":"PENDING"})"); }).join();
  ASSERT_TRUE(page.pumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{R"(Pending {"status":"PENDING"})"});
}

}  // namespace
}  // namespace zelvor

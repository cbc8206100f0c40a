// The Win32 UI loop: requests from other threads wake it through its
// message-only window and run in posting order; a wake-up that cannot be
// posted fails the request; exit ends the loop with its code.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/windows/win32_loop.hpp"

namespace zelvor::windows {
namespace {

struct CountingDriver final : UiLoop::Driver {
  void onReady() override { ++ready; }
  void onIdle() override { ++idle; }
  int ready = 0;
  int idle = 0;
};

TEST(Win32Loop, RequestsFromAnotherThreadRunInOrderOnTheUiThreadUntilExit) {
  UiThread ui;
  auto loop = Win32Loop::create(ui);
  ASSERT_TRUE(loop) << loop.error().text;
  wchar_t className[64] = {};
  GetClassNameW((*loop)->requestWindow(), className, 64);
  EXPECT_EQ(std::wstring(className), L"Zelvor UI Requests");
  EXPECT_EQ(GetParent((*loop)->requestWindow()), nullptr);  // message-only: no desktop parent

  const DWORD uiThread = GetCurrentThreadId();
  std::vector<int> order;
  bool allOnUi = true;
  std::jthread worker([&] {
    for (int i = 0; i < 200; ++i) {
      auto posted = ui.post([&, i] {
        order.push_back(i);
        allOnUi = allOnUi && GetCurrentThreadId() == uiThread;
      });
      EXPECT_TRUE(posted) << posted.error().text;
    }
    (void)ui.post([&] { (*loop)->exit(7); });
  });
  CountingDriver driver;
  EXPECT_EQ((*loop)->run(driver), 7);
  worker.join();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(allOnUi);
  EXPECT_EQ(driver.ready, 1);
  EXPECT_GE(driver.idle, 1);
}

TEST(Win32Loop, ALoopAfterAnEndedOneOnTheSameThreadRunsUntilItsOwnExit) {
  for (int round = 0; round < 2; ++round) {
    UiThread ui;
    auto loop = Win32Loop::create(ui);
    ASSERT_TRUE(loop);
    bool ran = false;
    std::jthread([&] {
      (void)ui.post([&] {
        ran = true;
        (*loop)->exit(round);
      });
    }).join();
    CountingDriver driver;
    EXPECT_EQ((*loop)->run(driver), round);
    EXPECT_TRUE(ran) << "round " << round;
  }
}

TEST(Win32Loop, AWakeUpThatCannotBePostedFailsTheRequest) {
  UiThread ui;
  auto loop = Win32Loop::create(ui);
  ASSERT_TRUE(loop);
  // The hidden window gone, the wake-up message has nowhere to go.
  DestroyWindow((*loop)->requestWindow());
  bool ran = false;
  Result<void> posted;
  std::jthread([&] { posted = ui.post([&] { ran = true; }); }).join();
  EXPECT_FALSE(posted);
  EXPECT_FALSE(ran);

  loop->reset();  // the loop's end detaches the queue: later posts fail too
  std::jthread([&] { posted = ui.post([&] { ran = true; }); }).join();
  EXPECT_FALSE(posted);
}

}  // namespace
}  // namespace zelvor::windows

// The main window on the Win32 backend with a stand-in web view, created on
// the test's thread (the UI thread), whose messages the test pumps itself.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/windows/win32_native_window.hpp"
#include "shell/ui_thread.hpp"
#include "stand_in_web_view.hpp"

namespace zelvor::windows::testing {

// What the window reports. The close request is answered as the core does:
// vetoed while vetoes are left, otherwise the window is destroyed at once.
class RecordingSink final : public WindowSink {
 public:
  void onNavigationStarting(const std::string& url) override { navigations.push_back(url); }
  void onPageMessage(const std::string& text) override { messages.push_back(text); }
  void onWindowEvent(WindowEvent& event) override;

  template <typename Event>
  [[nodiscard]] std::vector<Event> eventsOf() const {
    std::vector<Event> found;
    for (const auto& event : events)
      if (auto* e = std::get_if<Event>(&event)) found.push_back(*e);
    return found;
  }

  NativeWindow* window = nullptr;
  int vetoesLeft = 0;
  std::vector<std::string> navigations;
  std::vector<std::string> messages;
  std::vector<WindowEvent> events;
};

// The main window as start-up completes it, pointed at the host's own scheme.
WindowSpec mainWindowSpec();

// Handles this thread's messages until `done` holds or 20 s have passed.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(20));
// Handles the messages already queued.
void pumpPending();

// This process's windows of the main window's class (other test processes
// share the desktop).
int ourMainWindows();

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the window (or fails the test) with `windowSpec`.
  void open(const WindowSpec& windowSpec = mainWindowSpec());
  [[nodiscard]] StandInRecord& page() const { return *records_->back(); }
  [[nodiscard]] HWND hwnd() const { return window_->handle(); }

  UiThread ui_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<UiLoop> loop_;
  std::shared_ptr<std::vector<std::shared_ptr<StandInRecord>>> records_ =
      std::make_shared<std::vector<std::shared_ptr<StandInRecord>>>();
  RecordingSink sink_;
  std::unique_ptr<Win32NativeWindow> window_;
};

}  // namespace zelvor::windows::testing

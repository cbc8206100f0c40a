#include "window_fixture.hpp"

#include <string_view>

#include "platform/windows/windows_platform.hpp"
#include "src/app_definition.hpp"

namespace zelvor::windows::testing {

void RecordingSink::onWindowEvent(WindowEvent& event) {
  // Stored before it is answered: destroy() below reports Destroyed through this same sink, and
  // the list must keep the order in which things happened.
  events.push_back(event);
  if (auto* close = std::get_if<window_event::CloseRequested>(&event)) {
    if (vetoesLeft > 0) {
      --vetoesLeft;
      close->veto->veto();
    } else if (window != nullptr) {
      window->destroy();
    }
  }
}

WindowSpec mainWindowSpec() {
  auto definition = buildAppDefinition();
  EXPECT_TRUE(definition);
  WindowSpec windowSpec;
  windowSpec.label = "main";
  windowSpec.definition = (*definition)->windows.at(0);
  windowSpec.icon = (*definition)->defaultWindowIcon;
  windowSpec.webView.url = "https://dealer.zelvor.com/dealer/";
  windowSpec.webView.windowOrigin = "https://dealer.zelvor.com";
  return windowSpec;
}

void pumpPending() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Wakes for a message or after 20 ms at the latest, so a condition that changes without a
    // message, and the deadline, are still noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    pumpPending();
  }
  return true;
}

int ourMainWindows() {
  int count = 0;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (process == GetCurrentProcessId() && std::wstring_view(name) == kWindowClassName)
          ++*reinterpret_cast<int*>(data);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

void Win32WindowTest::SetUp() {
  platform_ = std::make_unique<WindowsPlatform>(standInWebViews(records_));
  auto loop = platform_->createLoop(ui_);
  ASSERT_TRUE(loop) << loop.error().text;
  loop_ = std::move(*loop);
}

void Win32WindowTest::TearDown() {
  // The window goes before the loop, and the messages it leaves behind are handled while the loop
  // still exists.
  window_.reset();
  pumpPending();
  loop_.reset();
}

void Win32WindowTest::open(const WindowSpec& windowSpec) {
  auto window = Win32NativeWindow::create(windowSpec, sink_, standInWebViews(records_));
  ASSERT_TRUE(window) << window.error().text;
  window_ = std::move(*window);
  sink_.window = window_.get();
  pumpPending();
}

}  // namespace zelvor::windows::testing

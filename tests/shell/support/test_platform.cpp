/*
 * Answers the core's platform calls by recording them, and passes window events to the sink within
 * the call, so tests see their effects at once.
 */
#include "shell/support/test_platform.hpp"

#include "shell/support/test_loop.hpp"

namespace zelvor::testing {

// The flag is set before the sink hears of it, so a nested call returns early and Destroyed is
// reported once. Handling the event may free this window, so no member is used afterwards.
void RecordingWindow::destroy() {
  if (destroyed) return;
  destroyed = true;
  WindowEvent event = window_event::Destroyed{};
  sink.onWindowEvent(event);
}

void RecordingWindow::requestClose() {
  WindowEvent event = window_event::CloseRequested{std::make_shared<Veto>()};
  sink.onWindowEvent(event);
}

Result<std::unique_ptr<UiLoop>> TestPlatform::createLoop(UiThread& ui) {
  steps.push_back("loop");
  return std::make_unique<TestLoop>(ui);
}

Result<std::unique_ptr<NativeWindow>> TestPlatform::createWindow(const WindowSpec& windowSpec, WindowSink& sink) {
  steps.push_back("window " + windowSpec.label);
  specs.push_back(windowSpec);
  auto window = std::make_unique<RecordingWindow>(windowSpec, sink);
  // A plain pointer for the tests; ownership goes to the caller with the return value.
  windows.push_back(window.get());
  sink.onNavigationStarting(windowSpec.webView.url);
  return window;
}

Result<std::string> TestPlatform::localDataFolder() {
  steps.push_back("data folder");
  return dataFolder;
}

}  // namespace zelvor::testing

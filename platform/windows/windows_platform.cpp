#include "platform/windows/windows_platform.hpp"

#include <ole2.h>

#include "platform/windows/dpi_awareness.hpp"
#include "platform/windows/known_folders.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/win32_loop.hpp"
#include "platform/windows/win32_native_window.hpp"

namespace zelvor::windows {

WindowsPlatform::WindowsPlatform(WebViewFactory webViews) : webViews_(std::move(webViews)) {}

Result<std::unique_ptr<UiLoop>> WindowsPlatform::createLoop(UiThread& ui) {
  // Before the first window exists, as the awareness cannot change later.
  (void)makeProcessDpiAware();
  // A single-threaded apartment on the UI thread: drag and drop and the web
  // engine's COM objects call back on this thread. Kept for the process.
  if (const HRESULT ole = OleInitialize(nullptr); FAILED(ole))
    return fail("failed to initialise OLE on the UI thread: " + systemMessage(static_cast<DWORD>(ole)));
  auto loop = Win32Loop::create(ui);
  if (!loop) return std::unexpected(loop.error());
  return std::unique_ptr<UiLoop>(std::move(*loop));
}

Result<std::unique_ptr<NativeWindow>> WindowsPlatform::createWindow(const WindowSpec& windowSpec, WindowSink& sink) {
  auto window = Win32NativeWindow::create(windowSpec, sink, webViews_);
  if (!window) return std::unexpected(window.error());
  return std::unique_ptr<NativeWindow>(std::move(*window));
}

Result<std::string> WindowsPlatform::localDataFolder() { return localAppDataFolder(); }

// The question box and the Shell's "open" come with the system part of this
// backend; until then a box is declined and an open fails.
void WindowsPlatform::showQuestionBox(const QuestionBoxRequest&, std::move_only_function<void(bool)> answer) {
  answer(false);
}

std::expected<void, OsError> WindowsPlatform::openWithDefaultHandler(const std::string&) {
  return std::unexpected(OsError{"opening with the default handler is not part of this Windows build yet", 0});
}

}  // namespace zelvor::windows

namespace zelvor {

std::unique_ptr<Platform> makePlatform() {
  return std::make_unique<windows::WindowsPlatform>(windows::defaultWebViewFactory());
}

}  // namespace zelvor

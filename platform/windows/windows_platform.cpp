#include "platform/windows/windows_platform.hpp"

#include <ole2.h>

#include "platform/windows/dpi_awareness.hpp"
#include "platform/windows/known_folders.hpp"
#include "platform/windows/shell_execute.hpp"
#include "platform/windows/task_dialog.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/webview2_host.hpp"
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
  ui_ = &ui;
  return std::unique_ptr<UiLoop>(std::move(*loop));
}

Result<std::unique_ptr<NativeWindow>> WindowsPlatform::createWindow(const WindowSpec& windowSpec, WindowSink& sink) {
  auto window = Win32NativeWindow::create(windowSpec, sink, webViews_);
  if (!window) return std::unexpected(window.error());
  return std::unique_ptr<NativeWindow>(std::move(*window));
}

Result<std::string> WindowsPlatform::localDataFolder() { return localAppDataFolder(); }

void WindowsPlatform::showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer) {
  if (ui_ == nullptr) {  // no loop yet: there is no UI thread to answer on
    answer(false);
    return;
  }
  // The box's thread ends after its answer; the answer itself belongs to the
  // UI thread. A box that cannot be shown answers false at once, on this
  // (the UI) thread, where the post runs it in order behind queued requests.
  // Should the loop be gone by the time the box is answered, the post fails
  // and the answer goes with the loop: no one is left to receive it.
  UiThread* ui = ui_;
  showTaskDialog(request, [ui, answer = std::move(answer)](bool accepted) mutable {
    (void)ui->post([answer = std::move(answer), accepted]() mutable { answer(accepted); });
  });
}

std::expected<void, OsError> WindowsPlatform::openWithDefaultHandler(const std::string& uri) {
  return shellExecuteOpen(uri);
}

WebViewFactory defaultWebViewFactory() { return &createWebView2Host; }

}  // namespace zelvor::windows

namespace zelvor {

std::unique_ptr<Platform> makePlatform() {
  return std::make_unique<windows::WindowsPlatform>(windows::defaultWebViewFactory());
}

}  // namespace zelvor

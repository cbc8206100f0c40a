// The Win32 platform: the loop, the window and its web view (made by a
// WebViewFactory), the user's folders.
#pragma once

#include "platform/windows/web_view_host.hpp"
#include "shell/platform.hpp"

namespace zelvor::windows {

class WindowsPlatform final : public Platform {
 public:
  explicit WindowsPlatform(WebViewFactory webViews);

  Result<std::unique_ptr<UiLoop>> createLoop(UiThread& ui) override;
  Result<std::unique_ptr<NativeWindow>> createWindow(const WindowSpec& windowSpec, WindowSink& sink) override;
  Result<std::string> localDataFolder() override;
  // The profile folder keeps the default, the access list it inherits: the
  // local application-data folder is the user's alone already, and the engine
  // may add entries of its own there for its sandboxed processes, which a
  // private list of ours would take away.
  void showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer) override;
  std::expected<void, OsError> openWithDefaultHandler(const std::string& uri) override;

 private:
  WebViewFactory webViews_;
  UiThread* ui_ = nullptr;  // the loop's, once createLoop has made it; answers reach it
};

// The web engine this build links: the WebView2 web view. Without a runtime
// the loader refuses at once, and the window fails with its text.
WebViewFactory defaultWebViewFactory();

}  // namespace zelvor::windows

// The GTK 3 + WebKitGTK 4.1 platform: a real window and a real web engine.
#pragma once

#include <string>

#include "shell/platform.hpp"

namespace zelvor::gtk {

class GtkPlatform final : public Platform {
 public:
  void nameApplication(const std::string& identifier) override;
  Result<std::unique_ptr<UiLoop>> createLoop(UiThread& ui) override;
  Result<std::unique_ptr<NativeWindow>> createWindow(const WindowSpec& windowSpec, WindowSink& sink) override;
  Result<std::string> localDataFolder() override;
  void showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer) override;
  std::expected<void, OsError> openWithDefaultHandler(const std::string& uri) override;

 private:
  std::string identifier_;
};

}  // namespace zelvor::gtk

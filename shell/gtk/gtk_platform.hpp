// The GTK 3 + WebKitGTK 4.1 platform: a real window and a real web engine.
#pragma once

#include "shell/platform.hpp"

namespace zelvor::gtk {

class GtkPlatform final : public Platform {
 public:
  Result<std::unique_ptr<UiLoop>> createLoop(UiThread& ui) override;
  Result<std::unique_ptr<NativeWindow>> createWindow(const WindowSpec& windowSpec, WindowSink& sink) override;
  Result<std::string> localDataFolder() override;
  bool askQuestion(UiThread& ui, const QuestionBoxRequest& request) override;
};

}  // namespace zelvor::gtk

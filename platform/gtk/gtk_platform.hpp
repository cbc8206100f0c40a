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
  // The engine writes the profile's files (cookies.sqlite among them) with
  // the user's umask, readable by anyone who can enter the folder: the
  // folder itself is kept to this user, which keeps them all out of reach.
  Result<void> createProfileFolder(const std::string& folder) override;
  void showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer) override;
  std::expected<void, OsError> openWithDefaultHandler(const std::string& uri) override;

 private:
  std::string identifier_;
};

}  // namespace zelvor::gtk

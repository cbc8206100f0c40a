// A platform backend for the core's tests: a loop that needs no toolkit
// (TestLoop) and windows that only record what the core asks of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/platform.hpp"
#include "support/fixed_window.hpp"

namespace zelvor::testing {

class RecordingWindow final : public FixedWindow {
 public:
  RecordingWindow(WindowSpec createdWith, WindowSink& reportTo) : windowSpec(std::move(createdWith)), sink(reportTo) {}

  void evaluateScript(const std::string& script) override { scripts.push_back(script); }
  void destroy() override;
  [[nodiscard]] NativeHandle nativeHandle() const override { return const_cast<RecordingWindow*>(this); }
  [[nodiscard]] std::string title() const override { return windowSpec.definition.title; }

  // What a user's close button does: a close request the core may veto.
  void requestClose();

  WindowSpec windowSpec;
  WindowSink& sink;
  std::vector<std::string> scripts;
  bool destroyed = false;
};

class TestPlatform final : public Platform {
 public:
  Result<std::unique_ptr<UiLoop>> createLoop(UiThread& ui) override;
  Result<std::unique_ptr<NativeWindow>> createWindow(const WindowSpec& windowSpec, WindowSink& sink) override;
  Result<std::string> localDataFolder() override;
  void showQuestionBox(const QuestionBoxRequest&, std::move_only_function<void(bool)> answer) override {
    answer(false);
  }
  std::expected<void, OsError> openWithDefaultHandler(const std::string&) override {
    return std::unexpected(OsError{"no handler in core tests", 0});
  }

  std::string dataFolder;
  std::vector<RecordingWindow*> windows;  // owned by the core's window records; gone after destroy
  std::vector<WindowSpec> specs;          // what each window was created with
  std::vector<std::string> steps;         // what the core asked for, in order
  std::function<void()> onWindowCreated;  // runs on the UI thread, after the window exists
};

}  // namespace zelvor::testing

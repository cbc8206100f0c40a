// The application core: one per process, shared by reference count between
// the UI thread and background tasks.
#pragma once

#include <functional>
#include <memory>

#include "shell/app_definition.hpp"
#include "shell/loop_events.hpp"
#include "shell/platform.hpp"
#include "shell/scopes.hpp"
#include "shell/task_runner.hpp"
#include "shell/ui_thread.hpp"
#include "shell/window.hpp"
#include "shell/window_registry.hpp"

namespace zelvor {

class AppCore final : public WindowOwner, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(std::shared_ptr<const AppDefinition> definition, Platform& platform);

  [[nodiscard]] const AppDefinition& definition() const { return *definition_; }
  [[nodiscard]] const std::shared_ptr<const AppDefinition>& definitionPtr() const { return definition_; }
  [[nodiscard]] Platform& platform() { return platform_; }
  [[nodiscard]] UiThread& ui() override { return ui_; }
  [[nodiscard]] WindowRegistry& windows() { return windows_; }
  [[nodiscard]] SharedState& state() { return *state_; }

  // Any thread; see UiThread::post.
  Result<void> postToUiThread(UiRequest request) { return ui_.post(std::move(request)); }
  // Any thread.
  void spawnTask(Task task) { TaskRunner::shared().spawn(std::move(task)); }

  // Start-up, UI thread.
  void buildSharedState();
  void setLoop(UiLoop* loop) { loop_ = loop; }
  // Observers of the loop's events (tests, future features). UI thread.
  void addLoopEventListener(std::function<void(const LoopEvent&)> listener);
  void deliverLoopEvent(const LoopEvent& event);

  // UI thread: a window's event after its own listeners have seen it.
  void onWindowEvent(Window& window, WindowEvent& event) override;

  // Observers of finished page loads, any window's (the updater waits for
  // the first before it starts its network work). UI thread.
  void addPageLoadListener(std::function<void()> listener);
  void onPageLoaded(Window& window) override;

 private:
  void onWindowDestroyed(Window& window);

  std::shared_ptr<const AppDefinition> definition_;
  Platform& platform_;
  UiThread ui_;
  WindowRegistry windows_;
  std::unique_ptr<SharedState> state_;
  UiLoop* loop_ = nullptr;
  std::vector<std::function<void(const LoopEvent&)>> loopListeners_;
  std::vector<std::function<void()>> pageLoadListeners_;
};

}  // namespace zelvor

#include "shell/startup.hpp"

#include "shell/process_launcher.hpp"

namespace zelvor {
namespace {

class CoreLoopDriver final : public UiLoop::Driver {
 public:
  explicit CoreLoopDriver(AppCore& core) : core_(core) {}
  void onReady() override { core_.deliverLoopEvent(loop_event::Ready{}); }
  void onIdle() override { core_.deliverLoopEvent(loop_event::Idle{}); }

 private:
  AppCore& core_;
};

}  // namespace

Result<int> runApplicationLoop(std::shared_ptr<const AppDefinition> definition, Platform& platform,
                               StartupHooks hooks) {
  // 1. The core.
  auto core = std::make_shared<AppCore>(std::move(definition), platform);
  if (hooks.onCoreBuilt) hooks.onCoreBuilt(core);
  const AppDefinition& app = core->definition();

  // 2. Pending windows, in definition order.
  std::vector<PendingWindow> pending;
  for (const WindowDefinition& window : app.windows) {
    if (!isValidLabel(window.label)) return fail(labelRuleText("Window label"));
    pending.push_back(PendingWindow{window, std::nullopt, std::nullopt});
  }

  // 3. The loop may exist only on the process's main thread.
  if (!isProcessMainThread()) return fail("the event loop must be created on the main thread");

  // 4. From here on this thread is the UI thread.
  platform.nameApplication(app.identifier);
  auto loop = platform.createLoop(core->ui());
  if (!loop) return std::unexpected(loop.error().chainedUnder("failed to create the event loop"));
  core->setLoop(loop->get());

  // 5. Shared state objects.
  core->buildSharedState();

  // 6. Windows, in order; the first failure ends start-up.
  std::vector<std::string> labels;
  for (const auto& p : pending) labels.push_back(p.definition.label);
  for (const auto& p : pending) {
    auto window = createWindow(*core, p, labels, hooks.bridge);
    if (!window) return std::unexpected(window.error());
  }

  // 7. The updater.
  if (app.updater.active && hooks.startUpdater) hooks.startUpdater(core);

  // 8. The loop.
  CoreLoopDriver driver(*core);
  int code = (*loop)->run(driver);
  core->deliverLoopEvent(loop_event::Exit{code});
  core->ui().detach();
  return code;
}

Error runApplication(std::shared_ptr<const AppDefinition> definition, Platform& platform, StartupHooks hooks) {
  auto code = runApplicationLoop(std::move(definition), platform, std::move(hooks));
  if (!code) return code.error();
  process::exitProcessNow(*code);
}

}  // namespace zelvor

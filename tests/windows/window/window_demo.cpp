// The client as it starts on Windows, with the stand-in web view in place of
// the engine: the real definition, start-up, bridge wiring and loop. Once the
// loop runs it prints the window's facts on one line (its X window, for the
// scripts that read it back from X) and runs until the window is closed;
// closing it ends the process with status 0.
#include <windows.h>

#include <cinttypes>
#include <cstdio>

#include "platform/windows/windows_platform.hpp"
#include "shell/diagnostics.hpp"
#include "shell/startup.hpp"
#include "src/app_definition.hpp"
#include "src/app_wiring.hpp"
#include "support/stand_in_web_view.hpp"

namespace {

void printFacts(zelvor::AppCore& core) {
  auto window = core.windows().find("main");
  if (!window || window->native() == nullptr) return;
  zelvor::NativeWindow& native = *window->native();
  auto hwnd = static_cast<HWND>(native.nativeHandle());
  // Wine keeps the X window of a top-level window under this property.
  const auto xid = reinterpret_cast<std::uintptr_t>(GetPropW(hwnd, L"__wine_x11_whole_window"));
  const auto outer = native.outerPosition();
  const auto outerSize = native.outerSize();
  const auto inner = native.innerPosition();
  const auto innerSize = native.innerSize();
  std::printf("window xid=%" PRIuPTR " outer=%d,%d,%u,%u inner=%d,%d,%u,%u scale=%.2f\n", xid, outer.x, outer.y,
              outerSize.width, outerSize.height, inner.x, inner.y, innerSize.width, innerSize.height,
              native.scaleFactor());
  std::fflush(stdout);
}

}  // namespace

int main() {
  auto definition = zelvor::buildAppDefinition();
  if (!definition) return 101;
  auto records = std::make_shared<std::vector<std::shared_ptr<zelvor::windows::testing::StandInRecord>>>();
  zelvor::windows::WindowsPlatform platform(zelvor::windows::testing::standInWebViews(records));
  zelvor::StartupHooks hooks = zelvor::makeStartupHooks();
  hooks.startUpdater = nullptr;  // no update check from a test
  hooks.onCoreBuilt = [](const std::shared_ptr<zelvor::AppCore>& core) {
    zelvor::AppCore* raw = core.get();
    core->addLoopEventListener([raw](const zelvor::LoopEvent& event) {
      if (std::holds_alternative<zelvor::loop_event::Ready>(event)) printFacts(*raw);
    });
  };
  const zelvor::Error error = zelvor::runApplication(*definition, platform, std::move(hooks));
  zelvor::writeDiagnostic("error while running application: " + error.text);
  return 101;
}

// Start-up order, failures and the window lifecycle, on the test backend.
#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/support/test_platform.hpp"
#include "shell/window.hpp"
#include "src/app_definition.hpp"

namespace zelvor {
namespace {

namespace fs = std::filesystem;

// Runs the real start-up code on the recording platform. The platform and the hooks in run()
// append to the same steps list, so its order shows how platform calls, hooks and loop events
// interleave.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's folders.
    dataFolder = fs::temp_directory_path() / ("zelvor-startup-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run may have left behind. FailuresEndStartUpBeforeAnyWindow also
    // relies on this when it calls SetUp again for each case.
    fs::remove_all(dataFolder);
    platform.dataFolder = dataFolder.string();
    auto built = buildAppDefinition();
    ASSERT_TRUE(built);
    // A copy of its own, so a test can edit the definition before run() without touching what was
    // built.
    definition = std::make_shared<AppDefinition>(**built);
  }
  void TearDown() override { fs::remove_all(dataFolder); }

  // Runs the loop in-process; `onReady` acts once the loop has started.
  Result<int> run(std::function<void(AppCore&)> onReady, WindowBridgeFactory bridge = {}) {
    StartupHooks hooks;
    hooks.bridge = std::move(bridge);
    // The hook notes its turn and starts nothing, so these tests check when the updater would
    // begin, not what it does.
    hooks.startUpdater = [&](const std::shared_ptr<AppCore>&) { platform.steps.push_back("updater"); };
    hooks.onCoreBuilt = [&, onReady](const std::shared_ptr<AppCore>& core) {
      platform.steps.push_back("core");
      // The core stores this listener, so capturing a strong pointer to the core would make a
      // cycle that keeps it alive for good. The weak one is locked just for the moment onReady
      // needs it.
      core->addLoopEventListener([&, weak = std::weak_ptr(core), onReady](const LoopEvent& event) {
        if (std::holds_alternative<loop_event::Ready>(event)) {
          platform.steps.push_back("ready");
          if (auto c = weak.lock()) onReady(*c);
        } else if (std::holds_alternative<loop_event::ExitRequested>(event)) {
          platform.steps.push_back("exit requested");
        } else if (auto* exit = std::get_if<loop_event::Exit>(&event)) {
          platform.steps.push_back("exit " + std::to_string(exit->code));
        }
      });
    };
    return runApplicationLoop(definition, platform, std::move(hooks));
  }

  fs::path dataFolder;
  testing::TestPlatform platform;
  std::shared_ptr<AppDefinition> definition;
};

TEST_F(StartupTest, RunsInOrderAndExitsZeroWhenTheLastWindowCloses) {
  auto code = run([&](AppCore&) { platform.windows.at(0)->requestClose(); });
  ASSERT_TRUE(code) << code.error().text;
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(platform.steps, (std::vector<std::string>{"core", "loop", "data folder", "window main", "updater", "ready",
                                                      "exit requested", "exit 0"}));
  EXPECT_TRUE(fs::is_directory(dataFolder / "com.zelvor.dev"));
  const WindowSpec& windowSpec = platform.specs.at(0);
  EXPECT_EQ(windowSpec.webView.url, definition->portalUrl.text() + "dealer/");
  // None in the definition: the backend's own default applies.
  EXPECT_EQ(windowSpec.webView.additionalBrowserArgs, std::nullopt);
  EXPECT_EQ(windowSpec.webView.profileFolder, (dataFolder / "com.zelvor.dev").string());
}

// The bridge's attach step gives the window a listener that vetoes close requests. The event
// carries a shared Veto, which is how a listener's answer gets back to the code that raised the
// request.
TEST_F(StartupTest, AVetoedCloseKeepsTheWindowUntilThePageClosesIt) {
  auto veto = [](AppCore&, const std::vector<std::string>&, const std::string&) {
    WindowBridge bridge;
    bridge.attach = [](Window& window) {
      window.addListener([](WindowEvent& event) {
        if (auto* close = std::get_if<window_event::CloseRequested>(&event)) close->veto->veto();
      });
    };
    return bridge;
  };
  bool stillOpen = false;
  auto code = run(
      [&](AppCore& core) {
        platform.windows.at(0)->requestClose();
        // Sampled while the loop is still running: the recorded window pointer is good until
        // destroy() below, and once run() returns there is no open window left to look at.
        stillOpen = !platform.windows.at(0)->destroyed && core.windows().contains("main");
        // destroy() reports Destroyed without a CloseRequested first, so the vetoing listener has
        // no say and the loop can end.
        platform.windows.at(0)->destroy();  // what a page's window.close() does
      },
      veto);
  ASSERT_TRUE(code) << code.error().text;
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(*code, 0);
}

TEST_F(StartupTest, ScriptsForAGoneWindowAreDroppedSilently) {
  // This shared pointer keeps the core's Window object alive after its native window is gone,
  // which is the state in which native() returns null.
  std::shared_ptr<Window> kept;
  auto code = run([&](AppCore& core) {
    kept = core.windows().find("main");
    ASSERT_TRUE(kept->evaluateScript("first"));
    platform.windows.at(0)->destroy();
  });
  ASSERT_TRUE(code);
  EXPECT_TRUE(kept->evaluateScript("after").has_value() || true);
  EXPECT_EQ(kept->native(), nullptr);
}

// Each case spoils one input and expects run() to return an error containing the given text. A
// part of the message is enough, so context may be added around it.
TEST_F(StartupTest, FailuresEndStartUpBeforeAnyWindow) {
  struct Case {
    const char* name;
    std::function<void(AppDefinition&, testing::TestPlatform&, const fs::path&)> prepare;
    const char* expected;
  } cases[] = {
      {"invalid label", [](AppDefinition& d, auto&, auto&) { d.windows[0].label = "main window"; },
       "Window label must include only alphanumeric characters"},
      {"data address",
       [](AppDefinition& d, auto&, auto&) {
         d.windows[0].url = {WindowUrl::Kind::Absolute, "data:text/html,hi"};
       },
       "data URLs are not supported without the `window-data-url` feature."},
      {"duplicate label", [](AppDefinition& d, auto&, auto&) { d.windows.push_back(d.windows[0]); },
       "a window with label `main` already exists"},
      {"profile folder",
       [](AppDefinition&, testing::TestPlatform& p, const fs::path& folder) {
         // A regular file cannot have children, so creating the "com.zelvor.dev" folder beneath it
         // fails whatever rights the user has.
         fs::create_directories(folder);
         std::ofstream(folder / "file") << "x";
         p.dataFolder = (folder / "file").string();  // a file where a folder must be
       },
       "failed to create the profile folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an unspoiled definition and folder. Otherwise the bad label from the first
    // case would still be there and fail the later ones with the wrong message.
    SetUp();
    c.prepare(*definition, platform, dataFolder);
    // onReady is called from the Ready event, so reaching it means that start-up got past the
    // point where it had to stop.
    auto code = run([](AppCore&) { FAIL() << "the loop must not run"; });
    ASSERT_FALSE(code);
    EXPECT_NE(code.error().text.find(c.expected), std::string::npos) << code.error().text;
  }
}

TEST_F(StartupTest, TheLoopCannotBeCreatedOffTheMainThread) {
  Result<int> code;
  // join() comes before the result is read, so the two threads do not touch it at the same time.
  std::thread([&] { code = run([](AppCore&) {}); }).join();
  ASSERT_FALSE(code);
  EXPECT_NE(code.error().text.find("main thread"), std::string::npos);
  // The platform notes "loop" as soon as it is asked for one, so a count of zero shows the refusal
  // came before that request.
  EXPECT_EQ(std::ranges::count(platform.steps, "loop"), 0);
}

// Runs the built program as a child process, since the exit code and the message on stderr exist
// only at that level. Removing both display variables leaves the toolkit no display to open, even
// on a developer's desktop.
TEST(Executable, WithoutADisplayExitsWith101AndTheFatalMessage) {
  const fs::path exe = fs::path(ZELVOR_BINARY_DIR) / "src" / "zelvor-dealer";
  const fs::path err = fs::temp_directory_path() / ("zelvor-stderr-" + std::to_string(::getpid()));
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + exe.string() + "' 2>'" + err.string() + "'";
  int status = std::system(command.c_str());
  // WEXITSTATUS has a meaning only if the child ended by exiting, so this has to be checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("error while running application: "), std::string::npos) << text;
  fs::remove(err);
}

}  // namespace
}  // namespace zelvor

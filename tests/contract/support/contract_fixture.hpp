// The backend-contract suite's fixture: the platform under test on a display
// of the test's own where it can have one, the main window with the
// contract's pages (served by the host's own scheme), and a body thread that
// drives it while the test's thread runs the UI loop. Written against the
// platform seam alone; contract/support/contract_backend.hpp holds the
// platform-specific part.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contract/support/contract_backend.hpp"
#include "shell/page_channel.hpp"
#include "shell/platform.hpp"
#include "shell/ui_round_trip.hpp"
#include "shell/window_rules.hpp"
#include "src/app_definition.hpp"

namespace zelvor {

using namespace std::chrono_literals;

inline constexpr auto kPatience = 30s;

// The pages, served by the host's own scheme. The top page reports what its
// channel does; the sub-frame tries every engine's channel directly.
inline const std::map<std::string, Asset> kAssets = {
    {"index.html",
     {R"(<!doctype html><html><head><meta charset="utf-8"><title>contract</title></head><body>
<script>
function say(text) { window.ipc.postMessage(text); }
window.ipc.postMessage({ not: "a string" });
window.ipc.postMessage(42);
window.dispatchEvent(new MouseEvent("mousemove"));
say("top:" + typeof window.ipc + ":" + Object.isFrozen(window.ipc));
window.addEventListener("message", function (event) { say(String(event.data)); });
fetch("data.json").then(function (r) {
  return r.text().then(function (t) { say("data:" + r.status + ":" + r.headers.get("content-type") + ":" + t); });
}, function () { say("data:failed"); });
fetch("missing.bin").then(function (r) { say("missing:" + r.status); }, function () { say("missing:failed"); });
</script>
<iframe src="frame.html"></iframe>
</body></html>)",
      "text/html"}},
    {"frame.html",
     {R"(<!doctype html><script>
try { window.webkit.messageHandlers.zelvorIpc.postMessage("sub-raw"); } catch (e) {}
try { window.chrome.webview.postMessage("sub-raw"); } catch (e) {}
try { window.ipc.postMessage("sub-ipc"); } catch (e) {}
parent.postMessage("frame-ipc:" + typeof window.ipc, "*");
</script>)",
      "text/html"}},
    {"data.json", {R"({"served":"仓库"})", "application/json"}},
};

// What the backend reports, kept for the test. UI thread only.
class RecordingSink final : public WindowSink {
 public:
  void onNavigationStarting(const std::string& url) override { navigations.push_back(url); }
  void onPageMessage(const std::string& text) override { messages.push_back(text); }
  void onWindowEvent(WindowEvent& event) override {
    if (auto* close = std::get_if<window_event::CloseRequested>(&event)) {
      ++closeRequests;
      // The core's part: without a veto the window goes at once.
      if (vetoesLeft > 0) {
        --vetoesLeft;
        close->veto->veto();
      } else if (window != nullptr) {
        window->destroy();
      }
    } else if (std::holds_alternative<window_event::Destroyed>(event)) {
      destroyed = true;
    }
  }

  [[nodiscard]] bool said(const std::string& text) const { return std::ranges::find(messages, text) != messages.end(); }

  NativeWindow* window = nullptr;
  std::vector<std::string> navigations;
  std::vector<std::string> messages;
  int closeRequests = 0;
  int vetoesLeft = 0;
  bool destroyed = false;
};

class BackendContract : public ::testing::Test {
 protected:
  void SetUp() override {
    // One display per process, kept until the process ends: the toolkit
    // connects once and ends the process when its display goes. Under CTest
    // each test is a process of its own, so each still has a display of its own.
    if (!display_) display_ = contract::TestDisplay::start();
    ASSERT_TRUE(display_) << "no display for the test's windows";
    profile_ = std::make_unique<contract::ScratchFolder>();
    platform_ = contract::makeContractPlatform();
    auto loop = platform_->createLoop(ui_);
    ASSERT_TRUE(loop) << loop.error().text;
    loop_ = std::move(*loop);
  }

  // Runs `body` on a thread of its own while this thread, the UI thread, runs
  // the loop; the loop ends once the body is done. The loop runs once per process.
  void drive(const std::function<void()>& body) {
    struct Driver final : UiLoop::Driver {
      void onReady() override {}
      void onIdle() override {}
    } driver;
    std::jthread script([&] {
      body();
      (void)ui_.post([this] {
        window_.reset();
        loop_->exit(0);
      });
    });
    loop_->run(driver);
  }

  // Body thread: `read` run on the UI thread, its answer returned.
  template <typename F>
  auto onUi(F read) -> decltype(read()) {
    using T = decltype(read());
    auto answer = askUiThread<T>(ui_, [&](typename ReplyChannel<T>::Sender reply) { reply.send(read()); });
    EXPECT_TRUE(answer) << "the UI thread did not answer";
    return answer.value_or(T{});
  }

  // Body thread: waits until `done` holds on the UI thread.
  bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (onUi([&] { return done(); })) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // A title no other window on the display has.
  std::string uniqueTitle(const std::string& what) const {
    return "ZELVOR经销商端 " + what + " " + std::to_string(contract::processId());
  }

  // The main window as start-up completes it, with the contract's pages.
  WindowSpec mainWindowSettings() {
    auto definition = buildAppDefinition();
    EXPECT_TRUE(definition);
    WindowSpec settings;
    settings.label = "main";
    settings.definition = (*definition)->windows.at(0);
    settings.definition.title = uniqueTitle("window");
    settings.icon = (*definition)->defaultWindowIcon;
    settings.webView.url = "host://localhost/index.html";
    settings.webView.windowOrigin = "https://host.localhost";
    settings.webView.profileFolder = profile_->path();
    settings.webView.schemes.emplace("host", [this](const SchemeRequest& request) -> Result<SchemeResponse> {
      schemeRequests_.push_back(request.url);
      const std::string prefix = "host://localhost/";
      if (!request.url.starts_with(prefix)) return fail("not a local address");
      auto found = kAssets.find(request.url.substr(prefix.size()));
      if (found == kAssets.end()) return fail("no such asset");
      return SchemeResponse{
          200,
          {{"Content-Type", found->second.mimeType}, {"Access-Control-Allow-Origin", "https://host.localhost"}},
          found->second.bytes};
    });
    return settings;
  }

  // Body thread: creates the window on the UI thread and waits for its page
  // (a stand-in page has nothing to wait for).
  void openWindow() {
    const WindowSpec settings = mainWindowSettings();
    const bool created = onUi([&] {
      auto window = platform_->createWindow(settings, sink_);
      if (!window) {
        ADD_FAILURE() << window.error().text;
        return false;
      }
      window_ = std::move(*window);
      sink_.window = window_.get();
      return true;
    });
    ASSERT_TRUE(created);
    if (contract::hasWebEngine()) {
      ASSERT_TRUE(waitFor([&] { return sink_.said("frame-ipc:undefined"); })) << "the page did not load";
    }
  }

  // Body thread: the shown window whose title ends with `title`.
  std::string shownWindowTitled(const std::string& title) { return contract::shownWindowTitled(title); }

  // The close button as the window system reports it.
  void requestClose(const std::string& window) { EXPECT_TRUE(contract::requestClose(window)); }

  static inline std::unique_ptr<contract::TestDisplay> display_;
  std::unique_ptr<contract::ScratchFolder> profile_;
  UiThread ui_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<UiLoop> loop_;
  std::unique_ptr<NativeWindow> window_;     // UI thread
  RecordingSink sink_;                       // UI thread
  std::vector<std::string> schemeRequests_;  // UI thread
};

}  // namespace zelvor

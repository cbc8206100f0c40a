// What every backend must do, written against the platform seam alone
// (shell/platform.hpp): a window with its title, size and centred place; page
// messages from the top frame only; scripts evaluated in the page; question
// boxes answered; close requests vetoed and allowed; the host's own scheme
// answered. Each test gets an X server of its own, so keys pressed for one
// test never reach another test's window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contract/support/close_request.hpp"
#include "e2e/support/child_process.hpp"
#include "shell/page_channel.hpp"
#include "shell/platform.hpp"
#include "shell/ui_round_trip.hpp"
#include "shell/window_rules.hpp"
#include "src/app_definition.hpp"

namespace zelvor {
namespace {

using namespace std::chrono_literals;
using e2e::runTool;

constexpr auto kPatience = 30s;

// The pages, served by the host's own scheme. The top page reports what its
// channel does; the sub-frame tries every engine's channel directly.
const std::map<std::string, Asset> kAssets = {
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
    // One X server per process, kept until the process ends: the toolkit
    // connects once and ends the process when its display goes. Under CTest
    // each test is a process of its own, so each still has a server of its own.
    if (!display_) display_ = e2e::startPrivateDisplay();
    ASSERT_TRUE(display_) << "Xvfb did not start";
    ::setenv("DISPLAY", display_->name.c_str(), 1);
    profile_ = std::make_unique<e2e::TempFolder>("zelvor-contract");
    platform_ = makePlatform();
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
    return "ZELVOR经销商端 " + what + " " + std::to_string(::getpid());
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

  // Body thread: creates the window on the UI thread and waits for its page.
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
    ASSERT_TRUE(waitFor([&] { return sink_.said("frame-ipc:undefined"); })) << "the page did not load";
  }

  // Body thread: the X window whose title ends with `title`, once mapped.
  std::string xWindowTitled(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string found = runTool({"xdotool", "search", "--onlyvisible", "--name", title + "$"});
      if (auto end = found.find('\n'); end != std::string::npos && end > 0) return found.substr(0, end);
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }

  void press(const std::string& xid, const std::string& key) {
    runTool({"xdotool", "windowfocus", "--sync", xid});
    runTool({"xdotool", "key", key});
  }

  // The close button as a window manager reports it.
  void requestClose(const std::string& xid) {
    EXPECT_TRUE(contract::sendCloseRequest(display_->name, std::stoul(xid)));
  }

  static inline std::optional<e2e::PrivateDisplay> display_;
  std::unique_ptr<e2e::TempFolder> profile_;
  UiThread ui_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<UiLoop> loop_;
  std::unique_ptr<NativeWindow> window_;     // UI thread
  RecordingSink sink_;                       // UI thread
  std::vector<std::string> schemeRequests_;  // UI thread
};

TEST_F(BackendContract, TheWindowHasItsTitleSizeAndCentredPlace) {
  drive([&] {
    openWindow();
    EXPECT_EQ(onUi([&] { return window_->title(); }), uniqueTitle("window"));
    const double scale = onUi([&] { return window_->scaleFactor(); });
    const PhysicalSize expected{static_cast<std::uint32_t>(1440 * scale), static_cast<std::uint32_t>(900 * scale)};
    EXPECT_EQ(onUi([&] { return window_->innerSize(); }), expected);
    const auto monitor = onUi([&] { return window_->currentMonitor(); });
    ASSERT_TRUE(monitor);
    const PhysicalRect area{monitor->position.x, monitor->position.y, static_cast<std::int32_t>(monitor->size.width),
                            static_cast<std::int32_t>(monitor->size.height)};
    const PhysicalPosition centred = centredClientOrigin(area, expected);
    EXPECT_TRUE(waitFor([&] { return window_->innerPosition() == centred; }))
        << onUi([&] { return window_->innerPosition().x; }) << "," << onUi([&] { return window_->innerPosition().y; });
    EXPECT_TRUE(onUi([&] { return window_->isVisible() && window_->isDecorated() && window_->isResizable(); }));
    EXPECT_FALSE(xWindowTitled(uniqueTitle("window")).empty());
  });
}

TEST_F(BackendContract, PageTextsReachTheSinkFromTheTopFrameOnlyAndTheSchemeAnswers) {
  drive([&] {
    openWindow();
    ASSERT_TRUE(waitFor([&] { return sink_.said("data:200:application/json:{\"served\":\"仓库\"}"); }));
    ASSERT_TRUE(waitFor([&] { return sink_.said("missing:failed"); }));
    const auto messages = onUi([&] { return sink_.messages; });
    // Strings from the top frame, in order; no mouse text, nothing from the
    // sub-frame, nothing that was not a string.
    EXPECT_EQ(messages.front(), "top:object:true");
    for (const std::string& text : messages) {
      EXPECT_FALSE(isMouseText(text)) << text;
      EXPECT_NE(text, "sub-raw");
      EXPECT_NE(text, "sub-ipc");
      EXPECT_NE(text, "42");
    }
    // The first navigation was announced before the page's first text.
    const auto navigations = onUi([&] { return sink_.navigations; });
    ASSERT_FALSE(navigations.empty());
    EXPECT_NE(navigations.front().find("index.html"), std::string::npos) << navigations.front();
    // The handler sees requests in the scheme's own form.
    const auto requests = onUi([&] { return schemeRequests_; });
    for (const std::string url : {"host://localhost/index.html", "host://localhost/frame.html",
                                  "host://localhost/data.json", "host://localhost/missing.bin"}) {
      EXPECT_NE(std::ranges::find(requests, url), requests.end()) << url;
    }
  });
}

TEST_F(BackendContract, ScriptsRunInTheCurrentTopDocument) {
  drive([&] {
    openWindow();
    onUi([&] {
      window_->evaluateScript("window.ipc.postMessage('evaluated:' + document.title + ':' + (window === window.top))");
      window_->evaluateScript("throw new Error('a failing script is dropped')");
      window_->evaluateScript("window.ipc.postMessage('after the failure')");
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return sink_.said("evaluated:contract:true"); }));
    EXPECT_TRUE(waitFor([&] { return sink_.said("after the failure"); }));
  });
}

TEST_F(BackendContract, QuestionBoxesAnswerWithTheButtonPressed) {
  drive([&] {
    openWindow();
    struct Box {
      std::string title;
      std::string key;
      std::optional<std::pair<std::string, std::string>> labels;
      bool expected;
    };
    const std::vector<Box> boxes = {
        {uniqueTitle("accept"), "Return", std::nullopt, true},
        {uniqueTitle("reject"), "Escape", std::nullopt, false},
        {uniqueTitle("labels"), "Return", std::pair<std::string, std::string>{"继续", "取消"}, true},
    };
    for (const Box& box : boxes) {
      auto answer = std::make_shared<std::optional<bool>>();
      onUi([&] {
        QuestionBoxRequest request{box.title, "Proceed?", QuestionBoxRequest::Icon::Info, box.labels,
                                   window_->nativeHandle()};
        platform_->showQuestionBox(request, [answer](bool accepted) { *answer = accepted; });
        return true;
      });
      const std::string xid = xWindowTitled(box.title);
      ASSERT_FALSE(xid.empty()) << box.title;
      press(xid, box.key);
      ASSERT_TRUE(waitFor([&] { return answer->has_value(); })) << box.title;
      EXPECT_EQ(onUi([&] { return answer->value(); }), box.expected) << box.title;
    }
  });
}

TEST_F(BackendContract, ACloseRequestCanBeVetoedAndOtherwiseDestroysTheWindow) {
  drive([&] {
    openWindow();
    onUi([&] { return sink_.vetoesLeft = 1; });
    const std::string xid = xWindowTitled(uniqueTitle("window"));
    ASSERT_FALSE(xid.empty());
    requestClose(xid);
    ASSERT_TRUE(waitFor([&] { return sink_.closeRequests == 1; }));
    // Vetoed: the window stays and still runs its page.
    onUi([&] {
      window_->evaluateScript("window.ipc.postMessage('still here')");
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return sink_.said("still here"); }));
    EXPECT_FALSE(onUi([&] { return sink_.destroyed; }));

    requestClose(xid);
    EXPECT_TRUE(waitFor([&] { return sink_.closeRequests == 2 && sink_.destroyed; }));
  });
}

}  // namespace
}  // namespace zelvor

// A host for bridge tests without a display: the real application core,
// start-up's window creation with the real bridge factory, and a native
// window whose "web view" is a JsPage. The test's thread is the UI thread;
// `pumpUntil` delivers page posts and queued UI work until a condition holds.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge_host.hpp"
#include "bridge/json_values.hpp"
#include "bridge/support/js_page.hpp"
#include "shell/app_core.hpp"
#include "shell/window.hpp"

namespace zelvor::testing {

using bridge::Json;

class BridgeHost {
 public:
  // The build's own definition. The host's command table holds `greet`, an
  // `echo` command that resolves with its `value` argument, and `brokenText`.
  static std::shared_ptr<AppDefinition> testDefinition();

  explicit BridgeHost(std::shared_ptr<const AppDefinition> definition = testDefinition(),
                      std::vector<std::string> labels = {"main"});
  ~BridgeHost();
  BridgeHost(const BridgeHost&) = delete;
  BridgeHost& operator=(const BridgeHost&) = delete;

  // The current document of the window (replaced by reload and navigate).
  JsPage& page() { return *page_; }
  Window& window() { return *window_; }
  AppCore& core() { return *core_; }
  // The bridge's own host object: event tables and emit forms.
  bridge::BridgeHost& bridge() { return *bridge_; }
  const std::vector<std::string>& initScripts() const { return initScripts_; }

  // A new document at `url` with the scripts injected again; the window
  // records the address first, as a navigation does.
  void navigate(const std::string& url);
  void reload() { navigate(window_->currentUrl()); }

  // Runs until `done` holds; false when it still does not after a long wait.
  bool pumpUntil(const std::function<bool()>& done);
  // Delivers what is ready now without waiting.
  void pumpOnce();
  // Hands the page's posts so far to the window, and nothing else.
  void deliverPosts();

  // Every script the host evaluated in the window, in order.
  std::vector<std::string> evaluated;

  // Question boxes shown, and their answers still to give (UI thread).
  std::vector<QuestionBoxRequest> questions;
  std::vector<std::move_only_function<void(bool)>> openBoxes;
  // Addresses handed to the default handler, which fails with `openFailure`
  // when set. `openFault`, when set, runs first on the calling task's thread
  // (it may throw, to act out a fault inside a module call).
  std::vector<std::string> openedUris;
  std::optional<OsError> openFailure;
  std::function<void()> openFault;

  struct Outcome {
    bool settled = false;
    bool resolved = false;
    Json value;  // the resolution or rejection value; an Error as "Error: message"
  };
  // Runs a page expression that yields a promise and waits for it to settle.
  Outcome await(const std::string& expression);

 private:
  class Waker;
  class Platform;
  class PageWindow;

  std::unique_ptr<Waker> waker_;
  std::unique_ptr<Platform> platform_;
  std::shared_ptr<AppCore> core_;
  std::shared_ptr<bridge::BridgeHost> bridge_;
  std::shared_ptr<Window> window_;
  std::unique_ptr<JsPage> page_;
  std::vector<std::string> initScripts_;
  std::string profile_;
};

}  // namespace zelvor::testing

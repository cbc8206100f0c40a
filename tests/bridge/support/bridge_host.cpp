#include "bridge/support/bridge_host.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "bridge/app_command_table.hpp"
#include "bridge/window_bridge.hpp"
#include "shell/window_host.hpp"
#include "src/app_definition.hpp"
#include "support/fixed_window.hpp"

namespace zelvor::testing {

// Stands in for waking a UI loop: it remembers that work is waiting, under a lock so that other
// threads may call it.
class BridgeHost::Waker final : public UiWaker {
 public:
  bool wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    cv_.notify_all();
    return true;
  }
  // Reads and clears the flag in one step, so a wake that comes during the following drain is kept
  // for the next round.
  bool take() {
    std::lock_guard lock(mutex_);
    return std::exchange(woken_, false);
  }
  // A guard against a test that would otherwise hang, never a timing assumption.
  bool waitLong() {
    // The flag is tested before sleeping, so an earlier wake is not missed. It stays set here,
    // because the next pump needs it to know that it must drain.
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return woken_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

class BridgeHost::PageWindow final : public FixedWindow {
 public:
  explicit PageWindow(BridgeHost& host) : host_(host) {}
  void evaluateScript(const std::string& script) override {
    // Recorded before it runs, so the list keeps the order of the calls. The page is looked up
    // each time, because a navigation replaces it.
    host_.evaluated.push_back(script);
    (void)host_.page().run(script);
  }
  void destroy() override {}
  [[nodiscard]] NativeHandle nativeHandle() const override { return nullptr; }

 private:
  BridgeHost& host_;
};

class BridgeHost::Platform final : public zelvor::Platform {
 public:
  explicit Platform(BridgeHost& host) : host_(host) {}
  Result<std::unique_ptr<UiLoop>> createLoop(UiThread&) override { return fail("no loop in bridge tests"); }
  Result<std::unique_ptr<NativeWindow>> createWindow(const WindowSpec& windowSpec, WindowSink& sink) override {
    host_.initScripts_ = windowSpec.webView.initScripts;
    sink.onNavigationStarting(windowSpec.webView.url);
    return std::make_unique<PageWindow>(host_);
  }
  Result<std::string> localDataFolder() override { return host_.profile_; }
  void showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer) override {
    host_.questions.push_back(request);
    host_.openBoxes.push_back(std::move(answer));
  }
  std::expected<void, OsError> openWithDefaultHandler(const std::string& uri) override {
    if (host_.openFault) host_.openFault();
    host_.openedUris.push_back(uri);
    if (host_.openFailure) return std::unexpected(*host_.openFailure);
    return {};
  }

 private:
  BridgeHost& host_;
};

namespace {

std::shared_ptr<const bridge::AppCommandTable> testCommands() {
  auto table = std::make_shared<bridge::AppCommandTable>();
  table->add("greet", bridge::greet);
  table->add("echo", [](const Json& args, bridge::CallResolver& resolver) {
    auto value = args.find("value");
    resolver.resolve(value == args.end() ? Json(nullptr) : *value);
  });
  // The byte 0xff is not valid UTF-8, so this value cannot be serialised as JSON and exercises a
  // reply that fails on its way out.
  table->add("brokenText", [](const Json&, bridge::CallResolver& resolver) { resolver.resolve(Json("\xff")); });
  return table;
}

}  // namespace

std::shared_ptr<AppDefinition> BridgeHost::testDefinition() {
  auto built = buildAppDefinition();
  // Returns a separate, changeable copy, so a test can adjust the definition before it builds a
  // host.
  return std::make_shared<AppDefinition>(**built);
}

BridgeHost::BridgeHost(std::shared_ptr<const AppDefinition> definition, std::vector<std::string> labels)
    : waker_(std::make_unique<Waker>()), platform_(std::make_unique<Platform>(*this)) {
  // Together with the process id, the counter gives each host its own profile folder, also for
  // several hosts in one process.
  static std::atomic<int> counter{0};
  profile_ = (std::filesystem::temp_directory_path() /
              ("zelvor-bridge-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                 .string();
  core_ = std::make_shared<AppCore>(std::move(definition), *platform_);
  core_->ui().attach(*waker_);
  core_->buildSharedState();
  PendingWindow pending{core_->definition().windows.at(0), std::nullopt, profile_};
  bridge_ = std::make_shared<bridge::BridgeHost>(testCommands());
  auto created = createWindow(*core_, pending, labels, bridge::makeWindowBridgeFactory(bridge_));
  if (created) window_ = *created;
  // Comes last because it needs the window and the stored init scripts. If no window was created,
  // the page is blank.
  navigate(window_ ? window_->currentUrl() : "about:blank");
}

BridgeHost::~BridgeHost() {
  // Detached first, so the core no longer refers to the waker when the members are destroyed.
  core_->ui().detach();
  if (window_) core_->windows().remove(window_->label());
  // With an error code the removal does not throw on a file system error, which in a destructor
  // would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(profile_, ignored);
}

void BridgeHost::navigate(const std::string& url) {
  if (window_) window_->onNavigationStarting(url);
  page_ = std::make_unique<JsPage>(url);
  // The init scripts run in their order and before the content-loaded signal, as in a real
  // document. Globals of the old page are gone by then.
  for (const std::string& script : initScripts_) (void)page_->run(script);
  (void)page_->run("__testContentLoaded()");
}

void BridgeHost::deliverPosts() {
  for (const std::string& text : page_->takePosted()) window_->onPageMessage(text);
}

// Handling a post can queue UI work, and that work can run scripts that post again, so both are
// repeated until neither has anything left. Timers run once, after that; what they post waits for
// the next pump.
void BridgeHost::pumpOnce() {
  bool progress = true;
  while (progress) {
    progress = false;
    for (const std::string& text : page_->takePosted()) {
      window_->onPageMessage(text);
      progress = true;
    }
    if (waker_->take()) {
      core_->ui().drain();
      progress = true;
    }
  }
  (void)page_->runTimers();
}

bool BridgeHost::pumpUntil(const std::function<bool()>& done) {
  for (;;) {
    pumpOnce();
    if (done()) return true;
    // Sleeps until new UI work arrives. If the guard runs out, the condition is checked one last
    // time and its result returned.
    if (!waker_->waitLong()) return done();
  }
}

// The expression is evaluated inside a then callback, so an exception it throws becomes a
// rejection. Undefined is stored as null and an Error as its message, since JSON can hold neither.
// The result goes through one page global, so calls must not overlap.
BridgeHost::Outcome BridgeHost::await(const std::string& expression) {
  (void)page_->run(
      "window.__outcome = undefined;"
      "Promise.resolve().then(function () { return (" +
      expression +
      ") }).then("
      "function (v) { window.__outcome = { resolved: true, value: v === undefined ? null : v } },"
      "function (e) { window.__outcome = { resolved: false, value: e instanceof Error ? 'Error: ' + e.message : "
      "(e === undefined ? null : e) } })");
  Outcome outcome;
  bool settled = pumpUntil([&] { return page_->json("window.__outcome") != "undefined"; });
  if (!settled) return outcome;
  Json parsed = Json::parse(page_->json("window.__outcome"));
  outcome.settled = true;
  outcome.resolved = parsed["resolved"].get<bool>();
  outcome.value = parsed["value"];
  return outcome;
}

}  // namespace zelvor::testing

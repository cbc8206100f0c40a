// The Window, Shell and Dialog runners as the page reaches them: label
// resolution and the UI thread's answers, every check of Shell "open" before
// anything is launched, and the question box's request and answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "bridge/bridge_texts.hpp"
#include "bridge/modules/window_module.hpp"
#include "bridge/shell_open.hpp"
#include "bridge/support/bridge_host.hpp"
#include "bridge/window_values.hpp"
#include "shell/question_box.hpp"

namespace zelvor {
namespace {

using bridge::Json;
using testing::BridgeHost;

// Goes through the bridge's own literal writer, so a quote or backslash in a test value stays data
// when it is pasted into script source.
std::string jsString(const std::string& text) { return bridge::jsonStringLiteral(text); }

// The label argument is raw script, not a value: it is pasted straight in front of cmd, so it must
// be empty or a whole property with its trailing comma, such as "label: 'main', ".
std::string manage(const std::string& label, const std::string& type) {
  return "__HOST_INVOKE__('host', { __hostModule: 'Window', message: { cmd: 'manage', data: { " + label +
         "cmd: { type: " + jsString(type) + " } } } })";
}

TEST(WindowQueries, NoLabelEmptyAndOwnLabelAskTheCallingWindow) {
  BridgeHost host;
  // The four label spellings below share this table of eleven answers, which makes 44 calls. A
  // missing monitor is JSON null while an empty monitor list is an array, and comparing Json
  // values keeps the two apart.
  const std::vector<std::pair<std::string, Json>> answers = {
      {"scaleFactor", 1.0},
      {"innerPosition", Json::parse(R"({"x":0,"y":0})")},
      {"innerSize", Json::parse(R"({"width":1440,"height":900})")},
      {"outerSize", Json::parse(R"({"width":1440,"height":900})")},
      {"isMaximized", false},
      {"isDecorated", true},
      {"title", "test"},
      {"currentMonitor", nullptr},
      {"primaryMonitor", nullptr},
      {"availableMonitors", Json::array()},
      {"theme", "light"},
  };
  for (const std::string label : {"", "label: null, ", "label: '', ", "label: 'main', "}) {
    for (const auto& [type, expected] : answers) {
      auto outcome = host.await(manage(label, type));
      ASSERT_TRUE(outcome.settled) << label << type;
      EXPECT_TRUE(outcome.resolved) << label << type << " " << outcome.value;
      EXPECT_EQ(outcome.value, expected) << label << type;
    }
  }
  // A label that names no window is rejected; it does not fall back to the calling window as a
  // null or empty label does.
  auto unknown = host.await(manage("label: 'second', ", "title"));
  EXPECT_FALSE(unknown.resolved);
  EXPECT_EQ(unknown.value, std::string(bridge::kWebviewNotFound));
}

TEST(WindowQueries, MonitorsKeepTheirKeyOrder) {
  MonitorInfo monitor{std::nullopt, {3840, 2160}, {-1920, 0}, 2.0};
  // Compares the serialized text because key order is what is being tested. It also fixes that a
  // missing name is written as null, not left out, and that a position may be negative.
  EXPECT_EQ(bridge::monitorJson(monitor).dump(),
            R"({"name":null,"size":{"width":3840,"height":2160},"position":{"x":-1920,"y":0},"scaleFactor":2.0})");
  monitor.name = "DP-1";
  EXPECT_EQ(bridge::monitorJson(monitor)["name"], "DP-1");
}

// A window whose native window is gone (destroyed after the label lookup):
// the UI thread has nothing to answer with, and the worker says so.
TEST(WindowQueries, AWindowGoneBeforeTheUiThreadAnswersGetsAClearError) {
  BridgeHost host;
  // Built directly and put into the context, so no label lookup takes part and the calls below
  // start from a Window with no native window behind it.
  auto ghost = std::make_shared<Window>(host.core().weak_from_this(), "ghost");
  bridge::ModuleContext context{host.core().shared_from_this(), nullptr, ghost};
  // The worker fills both optionals and this thread reads them after the join, so they need no
  // lock. The flag is read while the worker still runs and therefore has to be atomic.
  std::optional<Result<Json>> query;
  std::optional<Result<bool>> question;
  std::atomic<bool> done{false};
  // Both calls wait for the UI thread to answer. Made on this thread, they would wait for a pump
  // that could not run.
  std::thread worker([&] {
    query.emplace(bridge::runWindowQuery(context, std::nullopt, static_cast<bridge::WindowQuery>(0)));
    question.emplace(askQuestion(host.core(), ghost, QuestionBoxRequest{}));
    done = true;
  });
  // This thread is the UI thread: it serves the worker's requests until both are answered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    host.pumpOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Joins before the assertions: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  worker.join();
  ASSERT_FALSE(*query);
  EXPECT_EQ(query->error().text, bridge::kFailedToReceive);
  ASSERT_FALSE(*question);
  EXPECT_EQ(question->error().text, kQuestionOwnerGone);
  // The request was turned down before a box was shown, so the host recorded no question.
  EXPECT_TRUE(host.questions.empty());
}

struct OpenCase {
  std::string path;
  // No value means the default handler; a name selects a program.
  std::optional<std::string> with;
  std::string failure;  // empty: passes every check
};

TEST(ShellOpen, ChecksRunInOrderBeforeAnyLaunch) {
  auto built = BridgeHost::testDefinition();
  // Borrowed from the definition, which must stay alive for as long as the pattern is used.
  const UnicodeRegex& pattern = *built->shellOpenPattern;
  const std::string invalid =
      "shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation " +
      pattern.source();
  const std::vector<OpenCase> cases = {
      {"https://dealer.zelvor.com", std::nullopt, ""},
      {"https://dealer.zelvor.com", "FireFox", ""},
      {"https://dealer.zelvor.com", "Google Chrome", ""},
      {"https://a", std::nullopt, invalid},
      {"https://ab", std::nullopt, ""},
      {"https://经销", std::nullopt, ""},
      {"HTTPS://dealer.zelvor.com", std::nullopt, invalid},
      {" https://dealer.zelvor.com", std::nullopt, invalid},
      {"file:///etc/passwd", std::nullopt, invalid},
      {"https://dealer.zelvor.com/\"a", std::nullopt, invalid},
      {"mailto:dealer@zelvor.com", std::nullopt, ""},
      {"tel:4001234567", std::nullopt, ""},
      {"tel:+4001234567", std::nullopt, invalid},
      {"file:///etc/passwd", "Netscape", "unknown program name: Netscape"},
      {"https://dealer.zelvor.com", "firefox --new", "unknown program name: firefox --new"},
      {std::string("https://ab\0c", 12), std::nullopt,
       "shell error: failed to open: Scoped shell IO error: path contains NUL byte(s)"},
  };
  for (const OpenCase& row : cases) {
    auto checked = bridge::checkShellOpen(row.path, row.with, &pattern);
    if (row.failure.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a successful result.
      EXPECT_TRUE(checked) << row.path << ": " << checked.error().text;
    } else {
      ASSERT_FALSE(checked) << row.path;
      EXPECT_EQ(checked.error().text, row.failure) << row.path;
    }
  }
  // Success carries the program to launch, not the name the page gave: CHROME is matched without
  // regard to case and becomes google-chrome.
  EXPECT_EQ(bridge::checkShellOpen("https://ab", std::string("CHROME"), &pattern).value(), "google-chrome");
}

TEST(ShellOpen, TheDefaultHandlerGetsTheAddressAndItsFailureIsAnOsError) {
  BridgeHost host;
  auto opened = host.await("__HOST__.shell.open('https://dealer.zelvor.com/x?y=1')");
  EXPECT_TRUE(opened.resolved);
  EXPECT_EQ(opened.value, nullptr);
  // Set between the two calls, so the first succeeds and the second fails. Its number reappears in
  // the page's text as the os error suffix.
  host.openFailure = OsError{"Operation not supported", 15};
  auto failed = host.await("__HOST__.shell.open('mailto:dealer@zelvor.com')");
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.value, "shell error: failed to open: Scoped shell IO error: Operation not supported (os error 15)");
  // The failed address is listed too, which shows that it passed the checks and reached the
  // handler.
  EXPECT_EQ(host.openedUris, (std::vector<std::string>{"https://dealer.zelvor.com/x?y=1", "mailto:dealer@zelvor.com"}));
}

TEST(ShellOpen, AProgramMissingFromTheSearchPathIsAnOsError) {
  BridgeHost host;
  // Copied into a string before setenv runs, because the pointer from getenv may not survive a
  // change to the environment.
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent-zelvor-path", 1);
  auto failed = host.await("__HOST__.shell.open('https://dealer.zelvor.com', 'firefox')");
  ::setenv("PATH", savedPath.c_str(), 1);
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.value, "shell error: failed to open: Scoped shell IO error: No such file or directory (os error 2)");
  // A named program that cannot be found is an error; the address is not passed on to the default
  // handler instead.
  EXPECT_TRUE(host.openedUris.empty());
}

TEST(AskDialog, TheBoxGetsTitleIconAndButtonsAndAnswersThePage) {
  BridgeHost host;
  struct Row {
    std::string call;
    std::string title;
    QuestionBoxRequest::Icon icon;
    std::optional<std::pair<std::string, std::string>> labels;
    bool answer;
  };
  // A missing title becomes the application's name, but an empty one stays empty. Icon types
  // ignore case, and question shows as Info. The third row bypasses the bundle, so no Yes and No
  // labels are filled in.
  const std::vector<Row> rows = {
      {"__HOST__.dialog.ask('Proceed?')", "ZELVOR经销商端", QuestionBoxRequest::Icon::Info,
       std::pair<std::string, std::string>{"Yes", "No"}, true},
      {"__HOST__.dialog.ask('Proceed?', { title: '', type: 'ERROR' })", "", QuestionBoxRequest::Icon::Error,
       std::pair<std::string, std::string>{"Yes", "No"}, false},
      {"__HOST_INVOKE__('host', { __hostModule: 'Dialog', message: { cmd: 'askDialog', message: 'Proceed?', "
       "title: 't', type: 'Warning' } })",
       "t", QuestionBoxRequest::Icon::Warning, std::nullopt, true},
      {"__HOST__.dialog.ask('Proceed?', { type: 'question', okLabel: '继续', cancelLabel: '取消' })", "ZELVOR经销商端",
       QuestionBoxRequest::Icon::Info, std::pair<std::string, std::string>{"继续", "取消"}, false},
  };
  // The promise is parked in window.__asked instead of being awaited at once, because it cannot
  // settle until this same thread has answered the box.
  for (const Row& row : rows) {
    (void)host.page().run("window.__asked = " + row.call);
    ASSERT_TRUE(host.pumpUntil([&] { return !host.openBoxes.empty(); })) << row.call;
    const QuestionBoxRequest& shown = host.questions.back();
    EXPECT_EQ(shown.title, row.title) << row.call;
    EXPECT_EQ(shown.message, "Proceed?");
    EXPECT_EQ(shown.icon, row.icon) << row.call;
    EXPECT_EQ(shown.buttonLabels, row.labels) << row.call;
    // Taken off the list before the next row, whose wait ends as soon as openBoxes is not empty
    // and would otherwise be satisfied by this old box.
    auto answer = std::move(host.openBoxes.back());
    host.openBoxes.pop_back();
    answer(row.answer);
    auto outcome = host.await("window.__asked");
    EXPECT_TRUE(outcome.resolved) << row.call;
    EXPECT_EQ(outcome.value, row.answer) << row.call;
  }
}

// A dealer who leaves question boxes open must not stall the page: every
// worker that waits for a box is replaced while it waits.
TEST(AskDialog, OtherCallsSettleWhileBoxesHoldEveryWorker) {
  BridgeHost host;
  // One box more than the hardware threads, so 8 threads give 9 boxes. hardware_concurrency may
  // return 0 when the count is unknown, and max turns that into 1.
  const std::size_t boxes = std::max(1u, std::thread::hardware_concurrency()) + 1;
  for (std::size_t i = 0; i < boxes; ++i)
    (void)host.page().run("__HOST__.dialog.ask('Wait " + std::to_string(i) + "?')");
  // The calls below prove something only once all the boxes are open at the same time.
  ASSERT_TRUE(host.pumpUntil([&] { return host.openBoxes.size() == boxes; }));

  const std::vector<std::string> calls = {"__HOST__.app.getVersion()", manage("", "innerSize"),
                                          "__HOST__.shell.open('https://dealer.zelvor.com/')"};
  for (const std::string& call : calls) {
    const auto started = std::chrono::steady_clock::now();
    auto outcome = host.await(call);
    EXPECT_TRUE(outcome.settled) << call;
    EXPECT_TRUE(outcome.resolved) << call << " " << outcome.value;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << call;
  }
  // Answers the boxes so that the workers waiting on them can finish before the host is destroyed.
  for (auto& answer : host.openBoxes) answer(false);
  host.openBoxes.clear();
}

}  // namespace
}  // namespace zelvor

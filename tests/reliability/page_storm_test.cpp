// Page storms: what a runaway or hostile page can throw at the host through
// the real window and web engine. After each storm the host must still answer
// `greet`, and its resident memory must come back to within 20 MiB of where
// it was before. Each storm prints its time and the host's memory before,
// at its peak and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/support/bridge_page_fixture.hpp"

namespace zelvor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMemorySlackMiB = 20;
// AddressSanitizer holds freed memory in quarantine (256 MiB) and its leak
// check at exit covers what this check is for, so sanitizer builds print the
// figures without holding the client to them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsMeaningful = false;
#else
constexpr bool kMemoryIsMeaningful = true;
#endif

// The resident memory of process `pid` in MiB (VmRSS), if it is still there.
std::optional<double> residentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("VmRSS:")) continue;
    std::istringstream fields(line.substr(6));
    double kib = 0;
    fields >> kib;
    return kib / 1024;
  }
  return std::nullopt;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class PageStormTest : public BridgePageTest {
 protected:
  [[nodiscard]] std::string site() const override {
    return std::string(ZELVOR_SOURCE_DIR) + "/tests/reliability/storm_site";
  }

  // The client with the application's own command table, printing only the page's reports.
  std::unique_ptr<ChildProcess> startStormClient(std::map<std::string, std::string> env = {}) {
    auto client = startClient({"--reports-only"}, std::move(env));
    cursor_ = 0;  // reports are read from this client's first line on
    if (!nextReport(*client, "loaded")) ADD_FAILURE() << "the page did not load: " << client->stderrText();
    return client;
  }

  double memory(ChildProcess& client) {
    auto mib = residentMiB(client.pid());
    if (!mib) ADD_FAILURE() << "the client is gone: " << client.stderrText();
    return mib.value_or(0);
  }

  // Polls `poll` (a page expression giving an object with `done`) until the
  // storm is done or `deadline` has passed; the last answer either way.
  Json awaitStorm(ChildProcess& client, const std::string& poll, std::chrono::seconds deadline, double& peakMiB) {
    const auto end = Clock::now() + deadline;
    Json state;
    for (;;) {
      peakMiB = std::max(peakMiB, memory(client));
      Json outcome = outcomeOf(settle(client, poll));
      if (outcome.value("resolved", false)) state = outcome["value"];
      if ((state.is_object() && state.value("done", false)) || Clock::now() > end) return state;
      std::this_thread::sleep_for(200ms);
    }
  }

  // After a storm: `greet` is answered, and memory falls back to within
  // `slackMiB` of `beforeMiB` (freed memory may take a moment to be returned).
  void expectRecovered(ChildProcess& client, const std::string& storm, Clock::time_point start, double beforeMiB,
                       double peakMiB, double slackMiB = kMemorySlackMiB) {
    const double seconds = secondsSince(start);
    EXPECT_EQ(outcomeOf(settle(client, "__HOST_INVOKE__('greet', { name: 'after' })")),
              (Json{{"resolved", true}, {"value", "Hello, after! You've been greeted from C++!"}}))
        << storm;
    double afterMiB = memory(client);
    for (auto end = Clock::now() + (kMemoryIsMeaningful ? 30s : 0s);
         afterMiB > beforeMiB + slackMiB && Clock::now() < end;) {
      std::this_thread::sleep_for(250ms);
      afterMiB = memory(client);
    }
    std::printf("[storm] %-34s %7.1f s   host RSS before %6.1f MiB, peak %6.1f MiB, after %6.1f MiB\n", storm.c_str(),
                seconds, beforeMiB, std::max(peakMiB, afterMiB), afterMiB);
    std::fflush(stdout);
    if (kMemoryIsMeaningful) {
      EXPECT_LE(afterMiB, beforeMiB + slackMiB) << storm << ": the host kept its storm memory";
    }
  }

  static Json outcomeOf(Json report) {
    report.erase("tag");
    return report;
  }
};

TEST_F(PageStormTest, AHundredThousandUnawaitedCallsAllSettleWithTheirOwnAnswers) {
  auto client = startStormClient();
  double peak = 0;
  // Warm-up: the task runner's threads and the engine's caches are not storm memory.
  client->send("eval __invokeStorm(20000)");
  Json warm = awaitStorm(*client, "__storm", 60s, peak);
  ASSERT_TRUE(warm.value("done", false)) << warm;

  constexpr int kCalls = 100000;
  const double before = memory(*client);
  peak = before;
  const auto start = Clock::now();
  client->send("eval __invokeStorm(" + std::to_string(kCalls) + ")");
  Json storm = awaitStorm(*client, "__storm", 240s, peak);
  ASSERT_TRUE(storm.value("done", false)) << "calls unsettled after the deadline: " << storm;
  // A quarter are refusals (unknown commands); the rest are answered.
  EXPECT_EQ(storm["answered"], kCalls / 4 * 3) << storm;
  EXPECT_EQ(storm["refused"], kCalls / 4) << storm;
  EXPECT_EQ(storm["wrong"], 0) << storm;
  std::printf("[storm] page saw %d calls settle in %.1f s\n", kCalls, storm.value("ms", 0.0) / 1000);
  expectRecovered(*client, "100,000 unawaited calls", start, before, peak);
}

TEST_F(PageStormTest, A64MiBGreetingIsAnsweredWhole) {
  auto client = startStormClient();
  double peak = 0;
  client->send("eval __hugeGreeting('w', 1 << 20)");
  ASSERT_TRUE(awaitStorm(*client, "__storm", 60s, peak).value("done", false));

  // Plain letters, and quotes, which the reply's JSON doubles: both replies
  // are 64 MiB of script.
  //
  // The page's 64 MiB message is a string in the engine's JavaScript heap in
  // this process too, freed at a collection the engine schedules itself: on
  // a busy machine one such string was seen to stay until the next large
  // message, and both of two to stay for as long as the test looked. So the
  // greetings are held to the memory from before the first plus one message
  // per greeting so far and the slack: the engine's garbage fits in that, a
  // host that also kept its own copies (the message it read, the reply it
  // wrote, each 64 MiB) does not.
  constexpr double kOneMessageMiB = 64;
  const double baseline = memory(*client);
  int greetings = 0;
  const std::vector<std::pair<std::string, int>> names = {{"w", 64 << 20}, {"\"", 32 << 20}};
  for (const auto& [unit, length] : names) {
    peak = memory(*client);
    const auto start = Clock::now();
    client->send("eval __hugeGreeting(" + jsString(unit) + ", " + std::to_string(length) + ")");
    Json storm = awaitStorm(*client, "__storm", 180s, peak);
    ASSERT_TRUE(storm.value("done", false)) << unit << ": no answer before the deadline";
    EXPECT_EQ(storm["resolved"], true) << storm;
    EXPECT_EQ(storm["matches"], true) << storm;
    ++greetings;
    expectRecovered(*client, "64 MiB greeting of " + unit, start, baseline, peak,
                    greetings * kOneMessageMiB + kMemorySlackMiB);
  }
}

TEST_F(PageStormTest, MalformedMessagesEachGetTheirJsonError) {
  auto client = startStormClient();
  // One of each first, for its text. A lone surrogate written into the text
  // itself (JSON.stringify would have escaped it) has no UTF-8 form: the
  // engine hands the host the text up to it, which ends inside a string.
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"random bytes", "JSON error: "},
      {"unclosed nesting", "JSON error: invalid type: sequence, expected struct BridgeMessage at line 1 column 1"},
      {"closed nesting", "JSON error: invalid type: sequence, expected struct BridgeMessage at line 1 column 1"},
      {"nesting in an argument", "JSON error: recursion limit exceeded at line 1 column "},
      {"number beyond double", "JSON error: number out of range at line 1 column "},
      {"number beyond 64 bits", "JSON error: "},
      {"ten thousand digits", "JSON error: "},
      {"lone leading surrogate escape", "JSON error: lone leading surrogate in hex escape at line 1 column "},
      {"lone trailing surrogate escape", "JSON error: invalid unicode code point at line 1 column "},
      {"surrogate pair out of order", "JSON error: invalid unicode code point at line 1 column "},
      {"raw lone surrogate", "JSON error: EOF while parsing a string at line 1 column 46"},
  };
  for (const auto& [kind, prefix] : kinds) {
    Json outcome = outcomeOf(settle(*client, "__errorsFor(" + jsString(kind) + ")"));
    ASSERT_EQ(outcome["resolved"], true) << kind << " " << outcome;
    ASSERT_EQ(outcome["value"].size(), 1u) << kind << " " << outcome;
    EXPECT_TRUE(outcome["value"][0].get<std::string>().starts_with(prefix)) << kind << " " << outcome;
  }

  double peak = 0;
  client->send("eval __malformedStorm(20)");
  ASSERT_TRUE(awaitStorm(*client, "__storm.poll()", 60s, peak).value("done", false));

  const double before = memory(*client);
  peak = before;
  const auto start = Clock::now();
  client->send("eval __malformedStorm(200)");
  Json storm = awaitStorm(*client, "__storm.poll()", 240s, peak);
  ASSERT_TRUE(storm.value("done", false)) << "errors missing after the deadline: " << storm;
  EXPECT_EQ(storm["errors"], storm["count"]);
  Json texts = outcomeOf(
      settle(*client, "Object.keys(__errors.texts).filter(function (t) { return !t.startsWith('JSON error: ') })"));
  EXPECT_EQ(texts["value"], Json::array()) << "console errors that are not JSON errors";
  std::printf("[storm] %d malformed messages answered in %.1f s\n", storm.value("count", 0),
              storm.value("ms", 0.0) / 1000);
  expectRecovered(*client, "2,200 malformed messages", start, before, peak);
}

TEST_F(PageStormTest, ReloadsWithCallsInFlightWarnAndLeakNothing) {
  auto client = startStormClient();
  // Calls leave before the reload and while the old document goes (its
  // pagehide), so their replies meet the new document.
  auto reload = [&] {
    client->send("eval __fire(200); addEventListener('pagehide', function () { __fire(200) }); location.reload()");
    return nextReport(*client, "loaded").has_value();
  };
  for (int round = 0; round < 3; ++round) ASSERT_TRUE(reload());

  const double before = memory(*client);
  double peak = before;
  const auto start = Clock::now();
  // The new document's console wrapper may come after a late reply's warning,
  // so rounds go on until one warning has been seen (and at least 30 rounds).
  auto warnings = [&] { return outcomeOf(settle(*client, "__warnings()"))["value"]; };
  int rounds = 0;
  for (; rounds < 30 || (warnings().value("count", 0) == 0 && rounds < 120); ++rounds) {
    ASSERT_TRUE(reload()) << "round " << rounds;
    peak = std::max(peak, memory(*client));
  }
  const Json seen = warnings();
  ASSERT_GT(seen.value("count", 0), 0) << "no reply met a reloaded page in " << rounds << " rounds";
  EXPECT_EQ(seen["texts"], Json::array({"[HOST] Couldn't find callback id N in window. This happens when the app is "
                                        "reloaded while C++ is running an asynchronous operation."}));
  std::printf("[storm] %d reloads with 400 calls in flight each: %d late replies warned\n", rounds,
              seen.value("count", 0));
  expectRecovered(*client, std::to_string(rounds) + " reloads with calls in flight", start, before, peak);
}

TEST_F(PageStormTest, ClosingWithAThousandRepliesQueuedExitsCleanly) {
  // A GLib critical (a call on a destroyed view or widget) ends the client
  // with a signal instead of a line on stderr.
  for (const std::string how : {"the page closes its window", "the window manager closes it"}) {
    auto client = startStormClient({{"G_DEBUG", "fatal-criticals"}});
    const auto start = Clock::now();
    const bool byPage = how == "the page closes its window";
    // The replies cannot run before the script that fires the calls ends, so
    // all of them are still queued when the page's own close goes out.
    client->send(byPage ? "eval __fire(1000); window.close()" : "eval __fire(1000)");
    if (!byPage) client->send("close");
    EXPECT_EQ(client->waitForExit(), 0) << how << "\n" << client->stderrText();
    EXPECT_TRUE(client->waitForLine("exit 0")) << how;
    EXPECT_EQ(client->stderrText().find("CRITICAL"), std::string::npos) << how << "\n" << client->stderrText();
    EXPECT_EQ(client->stderrText().find("WARNING"), std::string::npos) << how << "\n" << client->stderrText();
    std::printf("[storm] closed with 1,000 replies queued (%s): exit 0 after %.1f s\n", how.c_str(),
                secondsSince(start));
  }
}

}  // namespace
}  // namespace zelvor::e2e

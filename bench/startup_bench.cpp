// Start-up time: process start to the dealer page's load event (its beacon
// reaching the portal) and to the bridge's page-load notice, for the client
// (zelvor-e2e-client: the real start-up pointed at a loopback portal) and for
// a bare WebKitGTK program showing the same page (bench_startup_baseline),
// alternating, median of the runs, in one run of this program. Prints the
// ratio client / baseline; the target is at most 1.10.
//   bench_startup [RUNS]      (needs Xvfb; uses $DISPLAY or starts its own)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/child_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using zelvor::e2e::ChildProcess;
namespace fs = std::filesystem;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Run {
  double loaded = 0;
  std::optional<double> notice;  // the bridge's page-load notice (client only)
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  zelvor::e2e::TempFolder temp("zelvor-bench-startup");
  std::map<std::string, std::string> env{{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};

  std::optional<zelvor::e2e::PrivateDisplay> xserver;
  if (!zelvor::e2e::provideDisplay(env, xserver)) return 1;

  ChildProcess portal({"python3", std::string(ZELVOR_SOURCE_DIR) + "/scripts/demo-portal/portal.py", "--port", "0",
                       "--root", std::string(ZELVOR_SOURCE_DIR) + "/bench/startup_site", "--state-dir",
                       temp.path() + "/portal", "--exit-on-stdin-eof"});
  auto listening = portal.waitForLine("listening ");
  if (!listening) {
    std::fprintf(stderr, "the portal did not start: %s\n", portal.stderrText().c_str());
    return 1;
  }
  const std::string origin = listening->substr(10);
  const std::string ca = temp.path() + "/portal/ca.pem";

  // One run: a fresh profile, the clock from spawning to the page's beacon.
  auto measure = [&](bool client, int index) -> std::optional<Run> {
    const std::string profile = temp.path() + "/profile-" + std::to_string(index) + (client ? "-client" : "-bare");
    fs::create_directories(profile);
    std::vector<std::string> command;
    auto runEnv = env;
    if (client) {
      command = {ZELVOR_E2E_CLIENT, "--origin", origin, "--ca", ca};
      runEnv["XDG_DATA_HOME"] = profile;
    } else {
      command = {ZELVOR_STARTUP_BASELINE, origin + "dealer/", ca, profile};
    }
    const std::size_t from = portal.lineCount();
    const auto start = Clock::now();
    ChildProcess program(command, runEnv);
    auto beacon = portal.waitForLine("beacon loaded", from);
    if (!beacon) return std::nullopt;
    auto ms = [start](Clock::time_point at) { return std::chrono::duration<double, std::milli>(at - start).count(); };
    Run run{ms(*portal.arrivalOf(*beacon, from)), std::nullopt};
    // The bridge's notice is the page's first post; the client prints it with its arrival.
    if (client && program.waitForLineContaining("\"cmd\":\"__initialized\"", std::chrono::seconds(10)))
      run.notice = ms(*program.arrivalOf("\"cmd\":\"__initialized\""));
    return run;
  };

  // Warm the system's caches (fonts, shared libraries, the engine's own) for both.
  if (!measure(true, -1) || !measure(false, -1)) {
    std::fprintf(stderr, "a warm-up run did not load the page\n");
    return 1;
  }
  std::vector<double> clientLoads, clientNotices, bareLoads;
  for (int i = 0; i < runs; ++i) {
    for (bool client : {true, false}) {
      auto run = measure(client, i);
      if (!run) {
        std::fprintf(stderr, "run %d (%s) did not load the page\n", i, client ? "client" : "baseline");
        return 1;
      }
      (client ? clientLoads : bareLoads).push_back(run->loaded);
      if (run->notice) clientNotices.push_back(*run->notice);
    }
  }

  const double client = median(clientLoads), bare = median(bareLoads);
  std::printf("start-up to load event, median of %d runs each (fresh profiles, software rendering)\n", runs);
  std::printf("  bare WebKitGTK baseline  %8.1f ms\n", bare);
  std::printf("  client                   %8.1f ms   ratio %.3f (target <= 1.10)\n", client, client / bare);
  if (!clientNotices.empty())
    std::printf("  client, page-load notice %8.1f ms   ratio %.3f to the baseline's load event\n",
                median(clientNotices), median(clientNotices) / bare);
  return 0;
}

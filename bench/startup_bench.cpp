// Start-up time: process start to the dealer page's request (its arrival at
// the portal), to the page's load event (its beacon reaching the portal) and
// to the bridge's page-load notice, for the client (zelvor-e2e-client: the
// real start-up with its update check, pointed at a loopback portal) and for
// a bare WebKitGTK program showing the same page (bench_startup_baseline),
// alternating, in one run of this program. Prints min, median and max of each
// and the client's ratios to the baseline; the targets are a median load
// ratio of at most 1.03 and a client maximum no higher than the baseline's.
//   bench_startup [RUNS] [--client PATH]   (needs Xvfb; uses $DISPLAY or starts its own)
// --client runs another build of zelvor-e2e-client (bench/compare_startup.sh
// uses it to set an earlier revision beside this one).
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

struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  if (n == 0) return {};
  return {v.front(), n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

struct Run {
  double requested = 0;          // the page's request reached the portal
  double loaded = 0;             // the page's load event (its beacon reached the portal)
  std::optional<double> notice;  // the bridge's page-load notice (client only)
};

struct Series {
  std::vector<double> requested, loaded, requestToLoad, notice;
  void add(const Run& run) {
    requested.push_back(run.requested);
    loaded.push_back(run.loaded);
    requestToLoad.push_back(run.loaded - run.requested);
    if (run.notice) notice.push_back(*run.notice);
  }
};

void printRow(const char* name, const std::vector<double>& values, const std::vector<double>* baseline) {
  const Spread s = spreadOf(values);
  std::printf("  %-28s %7.1f %7.1f %7.1f", name, s.min, s.median, s.max);
  if (baseline != nullptr && !baseline->empty()) {
    const Spread b = spreadOf(*baseline);
    std::printf("   ratio median %.3f  max %.3f", s.median / b.median, s.max / b.max);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::string clientProgram = ZELVOR_E2E_CLIENT;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--client" && i + 1 < argc) {
      clientProgram = argv[++i];
    } else {
      runs = std::max(5, std::atoi(argv[i]));
    }
  }
  zelvor::e2e::TempFolder temp("zelvor-bench-startup");
  std::map<std::string, std::string> env{{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};

  std::optional<zelvor::e2e::PrivateDisplay> xserver;
  if (!zelvor::e2e::provideDisplay(env, xserver)) return 1;

  ChildProcess portal({"python3", std::string(ZELVOR_SOURCE_DIR) + "/scripts/demo-portal/portal.py", "--port", "0",
                       "--root", std::string(ZELVOR_SOURCE_DIR) + "/bench/startup_site", "--state-dir",
                       temp.path() + "/portal", "--say-requests", "--exit-on-stdin-eof"});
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
      // As shipped: the prompt flow checks at start (the portal answers 204, so no box).
      command = {clientProgram, "--origin", origin, "--ca", ca, "--updater", "prompt"};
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
    auto requested = portal.arrivalOf("request /dealer/", from);
    if (!requested) return std::nullopt;
    Run run{ms(*requested), ms(*portal.arrivalOf(*beacon, from)), std::nullopt};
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
  Series client, bare;
  for (int i = 0; i < runs; ++i) {
    for (bool isClient : {true, false}) {
      auto run = measure(isClient, i);
      if (!run) {
        std::fprintf(stderr, "run %d (%s) did not load the page\n", i, isClient ? "client" : "baseline");
        return 1;
      }
      (isClient ? client : bare).add(*run);
      // Each run on stderr, so a bimodal spread (a stall in some starts) shows.
      std::fprintf(stderr, "run %d %-8s request %7.1f  load %7.1f\n", i, isClient ? "client" : "baseline",
                   run->requested, run->loaded);
    }
  }

  std::printf("start-up, %d runs each (fresh profiles, software rendering), ms:  min  median     max\n", runs);
  printRow("baseline: page request", bare.requested, nullptr);
  printRow("client:   page request", client.requested, &bare.requested);
  printRow("baseline: request to load", bare.requestToLoad, nullptr);
  printRow("client:   request to load", client.requestToLoad, &bare.requestToLoad);
  printRow("baseline: load event", bare.loaded, nullptr);
  printRow("client:   load event", client.loaded, &bare.loaded);
  if (!client.notice.empty()) printRow("client:   page-load notice", client.notice, &bare.loaded);
  const Spread c = spreadOf(client.loaded), b = spreadOf(bare.loaded);
  std::printf("load event: median ratio %.3f (target <= 1.03), client max %.1f vs baseline max %.1f (%s)\n",
              c.median / b.median, c.max, b.max, c.max <= b.max ? "met" : "not met");
  return 0;
}

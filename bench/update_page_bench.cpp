// The page-driven install of a 256 MiB package from a loopback portal, with
// the page listening to every progress event (16,384 of them) against the
// same install with no page listener, alternating, median of the runs, in one
// run of this program; the page asks `greet` in a loop throughout. Prints the
// ratio listening / not listening (target at most 1.25) and how the page's
// own calls fared meanwhile.
//   bench_update_page [package MiB, default 256] [runs, default 3]
//   (needs Xvfb; uses $DISPLAY or starts its own)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "e2e/support/child_process.hpp"
#include "updater/base64.hpp"
#include "updater/update_platform.hpp"

namespace {

using zelvor::e2e::ChildProcess;
namespace fs = std::filesystem;
using Json = nlohmann::json;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool run(const std::vector<std::string>& argv) {
  ChildProcess tool(argv);
  auto status = tool.waitForExit(std::chrono::minutes(10));
  if (status != 0) std::fprintf(stderr, "%s failed: %s\n", argv.front().c_str(), tool.stderrText().c_str());
  return status == 0;
}

// The base64 of a file, as release descriptions and the update key carry it.
std::string base64Of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return zelvor::updater::encodeBase64(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A stored zip of random bytes holding no installer: each install ends with DONE.
bool writePackage(const fs::path& root, std::size_t mib) {
  const fs::path payload = root / "payload.bin";
  {
    std::ofstream out(payload, std::ios::binary);
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> block((1 << 20) / 8);
    for (std::size_t i = 0; i < mib; ++i) {
      for (auto& word : block) word = rng();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  const bool zipped = run({"zip", "-q", "-0", "-j", (root / "package.zip").string(), payload.string()});
  fs::remove(payload);
  return zipped;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 256;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  zelvor::e2e::TempFolder temp("zelvor-bench-update-page");
  const fs::path root = temp.path() + "/site";
  fs::create_directories(root / "dealer");
  fs::copy_file(std::string(ZELVOR_SOURCE_DIR) + "/bench/update_page_site/dealer/index.html",
                root / "dealer/index.html");
  std::map<std::string, std::string> env{{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                         {"TMPDIR", temp.path() + "/tmp"},
                                         {"XDG_DATA_HOME", temp.path() + "/data"}};
  fs::create_directories(temp.path() + "/tmp");

  std::optional<zelvor::e2e::PrivateDisplay> xserver;
  if (!zelvor::e2e::provideDisplay(env, xserver)) return 1;

  // The package, its signature with a key made for this run, and the release offering it.
  const fs::path keys = temp.path() + "/keys";
  fs::create_directories(keys);
  if (!writePackage(root, mib) ||
      !run({"minisign", "-G", "-W", "-f", "-p", (keys / "key.pub").string(), "-s", (keys / "key.sec").string()}) ||
      !run({"minisign", "-S", "-s", (keys / "key.sec").string(), "-m", (root / "package.zip").string(), "-x",
            (keys / "package.minisig").string()})) {
    return 1;
  }
  const auto packageSize = fs::file_size(root / "package.zip");

  ChildProcess portal({"python3", std::string(ZELVOR_SOURCE_DIR) + "/scripts/demo-portal/portal.py", "--port", "0",
                       "--root", root.string(), "--state-dir", temp.path() + "/portal", "--exit-on-stdin-eof"});
  auto listening = portal.waitForLine("listening ");
  if (!listening) {
    std::fprintf(stderr, "the portal did not start: %s\n", portal.stderrText().c_str());
    return 1;
  }
  const std::string origin = listening->substr(10);
  Json release{{"version", "0.0.2"}};
  release["platforms"][zelvor::updater::UpdatePlatform::ofThisBuild().key()] = {
      {"url", origin + "package.zip"}, {"signature", base64Of(keys / "package.minisig")}};
  std::ofstream(root / "release.json") << release.dump();

  ChildProcess client(
      {ZELVOR_E2E_CLIENT, "--origin", origin, "--ca", temp.path() + "/portal/ca.pem", "--quiet", "--updater", "events",
       "--endpoint", origin + "release.json", "--pubkey", base64Of(keys / "key.pub")},
      env);
  if (!portal.waitForLine("beacon loaded")) {
    std::fprintf(stderr, "the page did not load: %s\n", client.stderrText().c_str());
    return 1;
  }

  auto measure = [&](bool listen) -> std::optional<Json> {
    const std::size_t from = portal.lineCount();
    client.send(std::string("eval __run(") + (listen ? "true" : "false") + ")");
    auto beacon = portal.waitForLine("beacon ", from, std::chrono::minutes(10));
    for (const auto& folder : fs::directory_iterator(temp.path() + "/tmp")) fs::remove_all(folder.path());
    if (!beacon || !beacon->starts_with("beacon done ")) {
      std::fprintf(stderr, "%s\n", beacon ? beacon->c_str() : "no answer from the page");
      return std::nullopt;
    }
    return Json::parse(beacon->substr(12));
  };

  if (!measure(false)) return 1;  // warm-up: caches, the engine, the TLS session
  std::map<bool, std::vector<double>> times;
  std::map<bool, std::vector<double>> greetRates, worstGreets;
  Json lastListening;
  for (int i = 0; i < runs; ++i) {
    for (bool listen : {true, false}) {
      auto result = measure(listen);
      if (!result) return 1;
      const double ms = (*result)["ms"].get<double>();
      times[listen].push_back(ms);
      greetRates[listen].push_back((*result)["greets"].get<double>() / (ms / 1000));
      worstGreets[listen].push_back((*result)["worstGreetMs"].get<double>());
      if (listen) lastListening = *result;
    }
  }
  const double with = median(times[true]), without = median(times[false]);
  std::printf("page-driven install of a %zu MiB package (%llu bytes) on loopback, median of %d runs each\n", mib,
              static_cast<unsigned long long>(packageSize), runs);
  std::printf("  no page listener            %9.1f ms   greet %7.1f/s, worst %6.1f ms\n", without,
              median(greetRates[false]), median(worstGreets[false]));
  std::printf("  page counting progress      %9.1f ms   greet %7.1f/s, worst %6.1f ms   ratio %.3f (target <= 1.25)\n",
              with, median(greetRates[true]), median(worstGreets[true]), with / without);
  std::printf("  progress events seen by the page: %llu, %llu bytes\n",
              static_cast<unsigned long long>(lastListening["chunks"].get<std::uint64_t>()),
              static_cast<unsigned long long>(lastListening["bytes"].get<std::uint64_t>()));
  return 0;
}

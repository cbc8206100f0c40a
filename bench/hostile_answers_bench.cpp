// The peak memory of an update check that meets a hostile answer, against a
// normal check in the same run. Each check runs in a fresh process (this
// program again) against the tests' loopback HTTPS server, and its peak
// resident size is read when it ends: a gzip and a deflate answer of about a
// megabyte that decode to a gigabyte, a body that never ends, a length
// announced past the limit, and bodies within the limit that cost the JSON
// reader most (deep nesting, many tiny values).
//
//   bench_hostile_answers
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_shell.hpp"
#include "updater/update_check.hpp"

namespace fs = std::filesystem;
using namespace zelvor;

namespace {

using zelvor::bench::readFile;
using zelvor::bench::run;

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// bench_hostile_answers --check-once URL CA: one check, its outcome on stdout.
int checkOnce(const std::string& url, const std::string& caFile) {
  UpdaterSettings settings;
  settings.endpoints = std::vector<Url>{*Url::parse(url)};
  settings.extraCaFile = caFile;
  const auto start = std::chrono::steady_clock::now();
  auto update = updater::runCheck(settings, *SemVer::parse("0.0.1"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.2f s  %s\n", seconds, update ? ("offers " + update->version).c_str() : update.error().text.c_str());
  return 0;
}

struct Peak {
  double mib = 0;
  bool ok = false;
};

Peak peakOfCheck(const std::string& self, const std::string& url, const std::string& caFile) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    execl(self.c_str(), self.c_str(), "--check-once", url.c_str(), caFile.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return {static_cast<double>(usage.ru_maxrss) / 1024.0, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--check-once") return checkOnce(argv[2], argv[3]);
  const fs::path work = fs::temp_directory_path() / ("zelvor-bench-hostile-" + std::to_string(getpid()));
  const fs::path root = work / "root";
  fs::create_directories(root);
  const std::string tests = std::string(ZELVOR_SOURCE_DIR) + "/tests/updater";
  run("bash '" + tests + "/make_test_ca.sh' '" + work.string() + "' bench");

  const std::string release = R"({"version": "0.0.2", "notes": "n", "platforms": {")" +
                              updater::UpdatePlatform::ofThisBuild().key() +
                              R"(": {"url": "https://127.0.0.1/p.zip", "signature": "c2ln"}}})";
  writeFile(root / "release.json", release);
  const std::size_t limit = updater::kMaxReleaseDescriptionBytes;
  writeFile(root / "open-brackets.json", std::string(limit, '['));
  writeFile(root / "nested.json", std::string(limit / 2, '[') + std::string(limit / 2, ']'));
  std::string zeros = "[0";
  while (zeros.size() + 2 < limit) zeros += ",0";
  writeFile(root / "zeros.json", zeros + "]");
  std::string empties = "[[]";
  while (empties.size() + 3 < limit) empties += ",[]";
  writeFile(root / "empty-arrays.json", empties + "]");

  // The server prints its ports on its first line and ends when its stdin closes.
  FILE* server = popen(
      ("exec python3 '" + tests + "/https_server.py' '" + root.string() + "' '" + (work / "bench-server.pem").string() +
       "' '" + (work / "bench-server.key").string() + "' > '" + (work / "ports").string() + "'")
          .c_str(),
      "w");
  if (server == nullptr) return 1;
  std::string ports;
  for (int i = 0; i < 300 && ports.find(' ') == std::string::npos; ++i) {
    ports = readFile(work / "ports");
    if (ports.find(' ') == std::string::npos) usleep(100000);
  }
  if (ports.find(' ') == std::string::npos) {
    std::fprintf(stderr, "the test server did not start\n");
    return 1;
  }
  const std::string origin = "https://localhost:" + ports.substr(0, ports.find(' '));
  const std::string ca = (work / "bench-ca.pem").string();
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  struct Case {
    const char* what;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"gzip, 1 GiB decoded", "/bomb/gzip/1024"},
      {"deflate, 1 GiB decoded", "/bomb/deflate/1024"},
      {"endless body", "/endless"},
      {"announced 1 TiB", "/announce/1099511627776"},
      {"4 MiB of [", "/open-brackets.json"},
      {"4 MiB nested", "/nested.json"},
      {"4 MiB of 0,", "/zeros.json"},
      {"4 MiB of [],", "/empty-arrays.json"},
  };
  std::printf("release check against a hostile answer, peak resident size of a fresh process\n\n");
  std::printf("%-24s ", "normal check");
  const Peak baseline = peakOfCheck(self, origin + "/release.json", ca);
  std::printf("%-24s peak %7.1f MiB (the baseline)\n", "", baseline.mib);
  bool allOk = baseline.ok;
  for (const auto& c : cases) {
    std::printf("%-24s ", c.what);
    const Peak peak = peakOfCheck(self, origin + c.path, ca);
    std::printf("%-24s peak %7.1f MiB, %+7.1f MiB against the baseline\n", "", peak.mib, peak.mib - baseline.mib);
    allOk = allOk && peak.ok;
  }

  pclose(server);
  fs::remove_all(work);
  return allOk ? 0 : 1;
}

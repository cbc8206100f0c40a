// The update pipeline against the usual command-line tools, in one run:
// download (against curl), signature check (against minisign -V), unpacking
// (against unzip -q), each the median of a few rounds; the client's own
// pipeline, which hashes the package while it downloads, as a whole (against
// curl, minisign -V and unzip -q run one after another) and for the
// verification left once the last byte is in (against minisign -V); and the
// peak memory of the whole pipeline against the package size.
//
//   bench_update [package MiB, default 256] [rounds, default 3]
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_shell.hpp"
#include "updater/download.hpp"
#include "updater/download_and_install.hpp"
#include "updater/minisign.hpp"
#include "updater/unpack.hpp"
#include "updater/verified_download.hpp"

namespace fs = std::filesystem;
using namespace zelvor::updater;

namespace {

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

using zelvor::bench::readFile;
using zelvor::bench::run;

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Files of random bytes (stored by zip) and one of text (deflated), about `mib` in all.
void writePayload(const fs::path& folder, std::size_t mib) {
  fs::create_directories(folder);
  std::mt19937_64 rng(42);
  const std::size_t randomMiB = mib * 7 / 8, textMiB = mib - randomMiB;
  std::vector<unsigned char> block(1 << 20);
  for (std::size_t file = 0, left = randomMiB; left > 0; ++file) {
    std::ofstream out(folder / ("data" + std::to_string(file) + ".bin"), std::ios::binary);
    for (std::size_t i = 0; i < 64 && left > 0; ++i, --left) {
      for (auto& b : block) b = static_cast<unsigned char>(rng());
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
  }
  std::ofstream text(folder / "notes.txt");
  for (std::size_t i = 0; i < textMiB * (1 << 20) / 40; ++i) text << "dealer line " << rng() % 100000000 << " ok\n";
  std::ofstream(folder / "setup.msi") << "not really an installer";
}

int freePort() {
  // Let the kernel pick, then hand the number to the server.
  std::string out = "/tmp/zelvor-bench-port";
  run("python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\",0)); print(s.getsockname()[1])' > " + out);
  return std::stoi(readFile(out));
}

struct Pipeline {
  AvailableUpdate update;
  HttpClientSettings client;
  std::string signature;
  std::string publicKey;
  std::uint64_t maxPackageBytes = zelvor::UpdaterSettings{}.maxPackageBytes;
};

std::string download(const Pipeline& p) {
  auto bytes = downloadPackage(
      p.update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {}, p.client, p.maxPackageBytes);
  if (!bytes) {
    std::fprintf(stderr, "download failed: %s\n", bytes.error().text.c_str());
    std::exit(1);
  }
  return std::move(*bytes);
}

void verify(const Pipeline& p, const std::string& bytes) {
  auto ok = verifySignature(bytes, p.signature, p.publicKey);
  if (!ok) {
    std::fprintf(stderr, "verification failed: %s\n", ok.error().text.c_str());
    std::exit(1);
  }
}

void unpack(const std::string& bytes, const fs::path& parent) {
  auto folder = createUnpackFolder(parent.string());
  if (!folder) std::exit(1);
  auto ok = extractArchive(bytes, *folder);
  if (!ok) {
    std::fprintf(stderr, "unpacking failed: %s\n", ok.error().text.c_str());
    std::exit(1);
  }
  fs::remove_all(*folder);
}

// The client's pipeline: download with the digest fed as pieces arrive,
// verification, unpacking into a fresh folder of TMPDIR.
struct PipelineTimes {
  double total = 0;
  double toLastByte = 0;     // download, with the digest fed as pieces arrive
  double afterLastByte = 0;  // from the last byte in to the package verified
};

PipelineTimes pipeline(const Pipeline& p) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  Clock::time_point lastByte;
  auto bytes = downloadVerifiedPackage(
      p.update, p.publicKey, [](std::size_t, std::optional<std::uint64_t>) {}, [&] { lastByte = Clock::now(); },
      p.client, p.maxPackageBytes);
  const auto verified = Clock::now();
  if (!bytes) {
    std::fprintf(stderr, "download and verification failed: %s\n", bytes.error().text.c_str());
    std::exit(1);
  }
  auto unpacked = unpackVerifiedPackage(*bytes);
  if (!unpacked) {
    std::fprintf(stderr, "unpacking failed: %s\n", unpacked.error().text.c_str());
    std::exit(1);
  }
  const auto end = Clock::now();
  fs::remove_all(unpacked->folder);
  return {std::chrono::duration<double>(end - start).count(), std::chrono::duration<double>(lastByte - start).count(),
          std::chrono::duration<double>(verified - lastByte).count()};
}

void line(const char* what, double ours, double theirs, const char* baseline, double target) {
  const double ratio = ours / theirs;
  std::printf("%-13s ours %8.3f s   %-12s %8.3f s   ratio %.2f (target <= %.2f) %s\n", what, ours, baseline, theirs,
              ratio, target, ratio <= target ? "ok" : "OVER");
}

}  // namespace

// bench_update --pipeline-once WORK URL: one run of the client's pipeline
// over the package and key that the main run left in WORK.
int pipelineOnce(const fs::path& work, const std::string& url) {
  setenv("TMPDIR", work.c_str(), 1);
  Pipeline p;
  p.update.downloadUrl = *zelvor::Url::parse(url);
  p.update.signature = base64(readFile(work / "package.zip.minisig"));
  p.publicKey = base64(readFile(work / "key.pub"));
  pipeline(p);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--pipeline-once") return pipelineOnce(argv[2], argv[3]);
  const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 256;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
  if (sodium_init() < 0) return 1;
  const fs::path work = fs::temp_directory_path() / ("zelvor-bench-update-" + std::to_string(getpid()));
  fs::create_directories(work);
  // The client unpacks into a fresh folder of the temporary folder: keep those in the work folder.
  setenv("TMPDIR", work.c_str(), 1);

  std::printf("preparing a %zu MiB package in %s\n", mib, work.c_str());
  writePayload(work / "payload", mib);
  run("cd '" + work.string() + "/payload' && zip -q -r ../package.zip .");
  fs::remove_all(work / "payload");
  run("cd '" + work.string() + "' && minisign -G -W -p key.pub -s key.sec -f >/dev/null 2>&1");
  run("cd '" + work.string() + "' && minisign -S -s key.sec -m package.zip >/dev/null 2>&1");
  const auto packageSize = fs::file_size(work / "package.zip");

  const int port = freePort();
  const std::string serve = "python3 -m http.server --bind 127.0.0.1 " + std::to_string(port) + " --directory '" +
                            work.string() + "' >/dev/null 2>&1 & echo $! > '" + work.string() + "/server.pid'";
  run(serve);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/package.zip";
  run("for i in $(seq 1 100); do curl -s -o /dev/null '" + url + "' -r 0-0 && exit 0; sleep 0.1; done; exit 1");

  Pipeline p;
  p.update.downloadUrl = *zelvor::Url::parse(url);
  p.signature = base64(readFile(work / "package.zip.minisig"));
  p.update.signature = p.signature;
  p.publicKey = base64(readFile(work / "key.pub"));
  std::printf("package %.1f MiB, %d rounds each\n\n", static_cast<double>(packageSize) / (1 << 20), rounds);

  std::vector<double> oursDl, curlDl, curlShm, touchOnly, oursVerify, minisignVerify, oursUnpack, unzipUnpack;
  std::string bytes;
  const std::string shmCopy = "/dev/shm/zelvor-bench-" + std::to_string(getpid());
  for (int i = 0; i < rounds; ++i) {
    bytes.clear();
    bytes.shrink_to_fit();
    oursDl.push_back(seconds([&] { bytes = download(p); }));
    curlDl.push_back(seconds([&] { run("curl -s -o /dev/null '" + url + "'"); }));
    // References for what holding the package in memory costs by itself:
    // curl writing into memory, and only writing that many fresh bytes.
    curlShm.push_back(seconds([&] { run("curl -s -o '" + shmCopy + "' '" + url + "'"); }));
    fs::remove(shmCopy);
    touchOnly.push_back(seconds([&] {
      std::string fresh;
      fresh.reserve(packageSize);
      std::string block(16384, 'x');
      while (fresh.size() + block.size() <= packageSize) fresh.append(block);
    }));
  }
  for (int i = 0; i < rounds; ++i) {
    oursVerify.push_back(seconds([&] { verify(p, bytes); }));
    minisignVerify.push_back(seconds([&] {
      run("minisign -V -q -p '" + (work / "key.pub").string() + "' -m '" + (work / "package.zip").string() + "'");
    }));
  }
  for (int i = 0; i < rounds; ++i) {
    oursUnpack.push_back(seconds([&] { unpack(bytes, work); }));
    unzipUnpack.push_back(seconds([&] {
      run("unzip -q -o '" + (work / "package.zip").string() + "' -d '" + (work / "unzipped").string() + "'");
      fs::remove_all(work / "unzipped");
    }));
  }
  bytes.clear();
  bytes.shrink_to_fit();

  std::vector<double> oursPipeline, oursToLastByte, oursAfterLastByte, toolsPipeline;
  const std::string toolChain = "curl -s -o '" + (work / "fetched.zip").string() + "' '" + url +
                                "' && minisign -V -q -p '" + (work / "key.pub").string() + "' -m '" +
                                (work / "fetched.zip").string() + "' -x '" + (work / "package.zip.minisig").string() +
                                "' && unzip -q -o '" + (work / "fetched.zip").string() + "' -d '" +
                                (work / "unzipped").string() + "'";
  for (int i = 0; i < rounds; ++i) {
    const auto times = pipeline(p);
    oursPipeline.push_back(times.total);
    oursToLastByte.push_back(times.toLastByte);
    oursAfterLastByte.push_back(times.afterLastByte);
    toolsPipeline.push_back(seconds([&] { run(toolChain); }));
    fs::remove_all(work / "unzipped");
    fs::remove(work / "fetched.zip");
  }

  // Peak memory of the whole pipeline, in a fresh process: a forked copy of
  // this one would hang in the proxy lookup, whose GIO worker threads are not
  // copied by fork().
  std::fflush(stdout);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  pid_t child = fork();
  if (child == 0) {
    execl(self.c_str(), self.c_str(), "--pipeline-once", work.c_str(), url.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const double packageMiB = static_cast<double>(packageSize) / (1 << 20);
  const double memoryTarget = 1.1 * packageMiB + 64;

  line("download", median(oursDl), median(curlDl), "curl", 1.1);
  std::printf("%-13s curl into memory (/dev/shm) %.3f s; writing %.1f MiB of fresh memory alone %.3f s\n",
              "  reference", median(curlShm), static_cast<double>(packageSize) / (1 << 20), median(touchOnly));
  line("verification", median(oursVerify), median(minisignVerify), "minisign -V", 1.0);
  line("unpacking", median(oursUnpack), median(unzipUnpack), "unzip -q", 1.0);
  const double afterLastByte = median(oursAfterLastByte), minisignMedian = median(minisignVerify);
  std::printf("%-13s ours %8.6f s   %-12s %8.3f s   ratio %.4f (target <= 0.05) %s\n", "after last byte", afterLastByte,
              "minisign -V", minisignMedian, afterLastByte / minisignMedian,
              afterLastByte / minisignMedian <= 0.05 ? "ok" : "OVER");
  std::printf("%-13s (verification left once the package is in: the digest grew during the download)\n", "");
  line("pipeline", median(oursPipeline), median(toolsPipeline), "tool chain", 0.6);
  std::printf(
      "%-13s (download, verify, unpack; the tools run one after another through a file;\n"
      "%-13s  of ours, %.3f s to the last byte with the digest fed on the way)\n",
      "", "", median(oursToLastByte));
  std::printf(
      "%-13s peak %8.1f MiB for a %.1f MiB package: %.2f x package (target <= 1.1 x package + 64 MiB = %.1f MiB) %s\n",
      "memory", peakMiB, packageMiB, peakMiB / packageMiB, memoryTarget, peakMiB <= memoryTarget ? "ok" : "OVER");

  run("kill $(cat '" + work.string() + "/server.pid') 2>/dev/null || true");
  fs::remove_all(work);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

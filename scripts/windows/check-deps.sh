#!/usr/bin/env bash
# Checks a prefix made by scripts/windows-deps.sh the way the Windows build
# uses it: a small CMake project, configured with the toolchain file, finds
# every library (CMake packages and pkg-config modules), links each
# statically into one program, then runs the programs under Wine in a private
# prefix. Works in a temporary folder and leaves nothing behind.
#   scripts/windows/check-deps.sh [--no-run] [PREFIX]
# PREFIX defaults to $ZELVOR_WINDOWS_PREFIX, then to what windows-deps.sh
# prints. --no-run stops after linking (windows-deps.sh checks that before it
# marks a prefix finished).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
run=1
if [ "${1:-}" = --no-run ]; then
  run=0
  shift
fi
prefix=${1:-${ZELVOR_WINDOWS_PREFIX:-}}
if [ -z "$prefix" ]; then
  prefix=$(bash "$repo/scripts/windows-deps.sh" | tail -n1)
fi

tmp=$(mktemp -d)
wine_started=0
cleanup() {
  if [ $wine_started = 1 ]; then
    WINEPREFIX=$tmp/wine wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$tmp/wine wineserver -w >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/src"
cat >"$tmp/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(windows_deps_check CXX)
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark CONFIG REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# libcurl's .pc too, for whoever takes curl through pkg-config.
pkg_check_modules(CURLPC REQUIRED IMPORTED_TARGET libcurl)
find_file(WEBVIEW2_H WebView2.h PATH_SUFFIXES webview2 REQUIRED)
find_library(WEBVIEW2_LOADER WebView2Loader.dll.lib REQUIRED)
get_filename_component(WEBVIEW2_INCLUDE "${WEBVIEW2_H}" DIRECTORY)

add_executable(hello hello.cpp)
target_include_directories(hello PRIVATE "${WEBVIEW2_INCLUDE}")
target_link_libraries(hello PRIVATE CURL::libcurl nlohmann_json::nlohmann_json PkgConfig::PCRE2
                                    PkgConfig::SODIUM PkgConfig::LIBZIP "${WEBVIEW2_LOADER}")
add_executable(curl_pc curl_pc.cpp)
target_link_libraries(curl_pc PRIVATE PkgConfig::CURLPC)
add_executable(gtest_smoke gtest_smoke.cpp)
target_link_libraries(gtest_smoke PRIVATE GTest::gmock GTest::gtest_main)
add_executable(bench_smoke bench_smoke.cpp)
target_link_libraries(bench_smoke PRIVATE benchmark::benchmark_main)
EOF

cat >"$tmp/src/hello.cpp" <<'EOF'
#include <curl/curl.h>
#include <sodium.h>
#include <windows.h>
#include <zip.h>
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <WebView2.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

int main() {
  nlohmann::json out;
  out["sodium_init"] = sodium_init();
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>("abc"), 3, nullptr, 0);
  char hex[2 * sizeof hash + 1];
  out["blake2b_abc"] = sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);

  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"((\p{L}+)-(\d+))"), PCRE2_ZERO_TERMINATED,
                                 PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (!re) return 2;
  out["pcre2_jit"] = pcre2_jit_compile(re, PCRE2_JIT_COMPLETE) == 0;
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(re, nullptr);
  const std::string subject = "\xc3\xa9lan-42";
  if (pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, match, nullptr) != 3)
    return 3;
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
  out["pcre2_group1"] = subject.substr(ovector[2], ovector[3] - ovector[2]);
  pcre2_match_data_free(match);
  pcre2_code_free(re);

  // Deflate through libzip, so zlib is linked and used, into a file and back.
  out["libzip"] = zip_libzip_version();
  const std::string text(1000, 'z');
  zip_t* archive = zip_open("check.zip", ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return 4;
  zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
  if (zip_file_add(archive, "z.txt", source, ZIP_FL_OVERWRITE) < 0 || zip_close(archive) < 0) return 5;
  archive = zip_open("check.zip", ZIP_RDONLY, &error);
  zip_stat_t stat;
  if (!archive || zip_stat(archive, "z.txt", 0, &stat) < 0) return 6;
  out["zip_deflated"] = stat.comp_method == ZIP_CM_DEFLATE && stat.comp_size < stat.size;
  zip_file_t* file = zip_fopen(archive, "z.txt", 0);
  std::string back(text.size(), '\0');
  out["zip_roundtrip"] = file && zip_fread(file, back.data(), back.size()) == zip_int64_t(back.size()) && back == text;
  zip_fclose(file);
  zip_close(archive);

  curl_global_init(CURL_GLOBAL_ALL);
  curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  out["curl"] = curl_version();
  out["curl_ssl"] = curl->ssl_version ? curl->ssl_version : "";
  out["curl_libz"] = curl->libz_version ? curl->libz_version : "";
  curl_global_cleanup();

  // Wine has no WebView2 runtime: an error code is the expected answer; that
  // the loader DLL loads and answers is what counts here.
  LPWSTR browser = nullptr;
  HRESULT hr = GetAvailableCoreWebView2BrowserVersionString(nullptr, &browser);
  char hr_text[16];
  std::snprintf(hr_text, sizeof hr_text, "0x%08lx", static_cast<unsigned long>(hr));
  out["webview2_runtime"] = hr_text;
  if (browser) CoTaskMemFree(browser);

  std::puts(out.dump().c_str());
  return 0;
}
EOF

cat >"$tmp/src/curl_pc.cpp" <<'EOF'
#include <curl/curl.h>

#include <cstdio>

int main() { std::puts(curl_version()); }
EOF

cat >"$tmp/src/gtest_smoke.cpp" <<'EOF'
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Smoke, MatchersAndThreads) {
  std::vector<int> seen;
  std::thread([&] { seen = {1, 2, 3}; }).join();
  EXPECT_THAT(seen, ::testing::ElementsAre(1, 2, 3));
}
EOF

cat >"$tmp/src/bench_smoke.cpp" <<'EOF'
#include <benchmark/benchmark.h>

static void Sum(benchmark::State& state) {
  for (auto _ : state) {
    int total = 0;
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(total += i);
  }
}
BENCHMARK(Sum);
EOF

build=$tmp/build
cmake -S "$tmp/src" -B "$build" -G Ninja --toolchain "$repo/cmake/mingw-w64-x86_64.cmake" \
  -DZELVOR_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >&2
cmake --build "$build" >&2

# Nothing of the build machine's own headers or libraries may take part.
if grep -E -- '-I */usr/include|-isystem */usr/include|-L */usr/lib|[ "]/usr/lib/' \
    "$build/compile_commands.json" "$build/build.ninja" >&2; then
  echo "check-deps: the build machine's headers or libraries entered the Windows build" >&2
  exit 1
fi
for exe in hello curl_pc gtest_smoke bench_smoke; do
  if x86_64-w64-mingw32-objdump -p "$build/$exe.exe" | grep -iE 'DLL Name: *(lib|zlib)' >&2; then
    echo "check-deps: $exe.exe needs a DLL that should be linked in" >&2
    exit 1
  fi
done
echo "check-deps: linked hello.exe, curl_pc.exe, gtest_smoke.exe and bench_smoke.exe against $prefix" >&2
[ $run = 1 ] || exit 0

export WINEPREFIX=$tmp/wine WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer prompts when the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's helpers outlive the first command and keep its output open: they get
# files, never a pipe a caller might wait on.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >"$tmp/wineserver.log" 2>&1
wine_started=1
cp "$prefix/bin/WebView2Loader.dll" "$build/"
status=0
runexe() {
  local name=$1
  shift
  if ! (cd "$build" && timeout 600 wine "$name.exe" "$@" </dev/null >"$tmp/$name.out" 2>"$tmp/$name.err"); then
    echo "check-deps: $name.exe failed under Wine" >&2
    cat "$tmp/$name.out" "$tmp/$name.err" >&2
    status=1
    return 0
  fi
  cat "$tmp/$name.out"
}
runexe hello
runexe curl_pc
runexe gtest_smoke
runexe bench_smoke --benchmark_min_time=0.01
exit $status

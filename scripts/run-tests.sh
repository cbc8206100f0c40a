#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, the updater against real
# peers, and the window and bridge end to end under Xvfb; then the
# concurrency tests again under ThreadSanitizer; then the Windows build, with
# its tests under Wine; then the whole suite again under AddressSanitizer +
# UBSan (one build carries both).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh test

cmake --preset ci
cmake --build --preset ci -j"$(nproc)"

# The window tests need a display: a private Xvfb unless one is given.
source scripts/lib/private-display.sh
trap stop_private_display EXIT
start_private_display_if_needed
export WEBKIT_DISABLE_COMPOSITING_MODE=1

ctest --preset ci -j"$(nproc)"

# The sanitizer builds halt at their first report; their suppression files
# (tests/sanitizers/) name system libraries only.
cmake --preset tsan
cmake --build --preset tsan -j"$(nproc)" --target shell_tests bridge_tests update_flow_tests
ctest --preset tsan -j"$(nproc)"

# The Windows build: libraries cross-built once per machine (cached outside
# the checkout), the client and the portable tests, run under a Wine prefix
# of this run's own. wineserver -p keeps one server for every test (else each
# start costs seconds); Wine's own output goes to a file, as its helpers
# inherit the streams and would hold a waiting caller's pipes open.
ZELVOR_WINDOWS_PREFIX=$(bash scripts/windows-deps.sh | tail -n1)
export ZELVOR_WINDOWS_PREFIX
cmake --preset windows
cmake --build --preset windows -j"$(nproc)"
export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p >build/wine-server.log 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true; stop_private_display' EXIT
wineboot -i >build/wine-boot.log 2>&1
# Wine's desktop process inherits the streams of the first program that needs
# it and lives until the last program with windows ends: started by a window
# test, it would hold that test's output (and CTest) until the run is over.
# The keeper starts it first, with its streams in a file; wineserver -k ends it.
wine build/windows/bin/zelvor-wine-desktop-keeper.exe >build/wine-desktop.log 2>&1 &
ctest --preset windows -j"$(nproc)"

# The asan build leaves the benchmarks out (they are built and checked in the
# ci build); its test preset leaves out only the .deb install test.
cmake --preset asan
cmake --build --preset asan -j"$(nproc)"
ctest --preset asan -j"$(nproc)"

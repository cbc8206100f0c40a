#!/usr/bin/env bash
# Runs the whole suite several times in a row (ctest -j2) while a parallel
# build keeps the machine busy, and prints how often each test failed. A test
# that waits for what it asserts passes every time; one that races shows here.
#   scripts/stress-tests.sh [RUNS]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-10}

bash scripts/setup-deps.sh test
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$(nproc)"

source scripts/lib/private-display.sh
load_pid=""
cleanup() {
  if [ -n "$load_pid" ]; then kill -- -"$load_pid" 2>/dev/null || true; fi
  stop_private_display
}
trap cleanup EXIT
start_private_display_if_needed
export WEBKIT_DISABLE_COMPOSITING_MODE=1

# The load: the debug build from scratch, over and over, in a tree of its own
# and without the compiler cache (a cached rebuild would hardly load anything).
load_dir="$root/build/stress-load"
env -u CMAKE_CXX_COMPILER_LAUNCHER cmake -S . -B "$load_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER_LAUNCHER= >/dev/null
set -m
( while true; do cmake --build "$load_dir" --clean-first -j"$(nproc)" >/dev/null 2>&1 || true; done ) &
load_pid=$!
set +m

declare -A failures=()
failed_runs=0
started=$(date +%s)
for run in $(seq 1 "$runs"); do
  run_started=$(date +%s)
  if ctest --preset ci -j2 >"$root/build/stress-run-$run.log" 2>&1; then
    echo "run $run: passed in $(( $(date +%s) - run_started )) s"
  else
    failed_runs=$((failed_runs + 1))
    echo "run $run: FAILED in $(( $(date +%s) - run_started )) s (log: build/stress-run-$run.log)"
    # ctest lists the failed tests of its last run as "index:name".
    while IFS=: read -r _ name; do
      failures[$name]=$(( ${failures[$name]:-0} + 1 ))
    done <"$root/build/ci/Testing/Temporary/LastTestsFailed.log"
  fi
done
elapsed=$(( $(date +%s) - started ))

echo "$runs runs in $((elapsed / 60)) min $((elapsed % 60)) s under a parallel build; $failed_runs with failures"
for name in "${!failures[@]}"; do
  echo "  ${failures[$name]} x $name"
done | sort -rn
[ "$failed_runs" -eq 0 ]

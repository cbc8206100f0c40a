#!/usr/bin/env bash
# Start-up before and after: three invocations of bench_startup with the
# client of an earlier revision and three with this tree's, interleaved
# (before, after, before, ...), each on the same few cores. Every invocation
# measures its client against the bare WebKitGTK baseline in the same run.
#
#   bash bench/compare_startup.sh [BEFORE_REVISION] [RUNS] [CPUS]
#
# BEFORE_REVISION defaults to where this branch left main; RUNS (per side and
# invocation) to 9; CPUS (for taskset) to 0-3. The earlier revision is
# exported with git archive (nothing is checked out) and only its
# zelvor-e2e-client is built, under build/startup-compare/. Needs Xvfb (the
# bench starts its own when DISPLAY is unset).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
before=$(git -C "$here" rev-parse --verify "${1:-$(git -C "$here" merge-base HEAD main)}^{commit}")
runs=${2:-9}
cpus=${3:-0-3}
work=$here/build/startup-compare
short=${before:0:10}

echo "building this tree (ci preset) and $short's client"
(cd "$here" && cmake --preset ci >/dev/null && cmake --build --preset ci -j3 --target bench_startup zelvor-e2e-client >/dev/null)
if [ ! -d "$work/src-$short" ]; then
  mkdir -p "$work/src-$short.part"
  git -C "$here" archive "$before" | tar -x -C "$work/src-$short.part"
  mv "$work/src-$short.part" "$work/src-$short"
fi
cmake -S "$work/src-$short" -B "$work/build-$short" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build-$short" -j3 --target zelvor-e2e-client >/dev/null
beforeClient=$(find "$work/build-$short" -name zelvor-e2e-client -type f -perm -u+x | head -n1)
bench=$here/build/ci/bench/bench_startup

echo "uptime before: $(uptime)"
for i in 1 2 3; do
  echo "== before ($short), invocation $i"
  taskset -c "$cpus" "$bench" "$runs" --client "$beforeClient" 2>/dev/null
  echo "== after (this tree), invocation $i"
  taskset -c "$cpus" "$bench" "$runs" 2>/dev/null
done
echo "uptime after: $(uptime)"

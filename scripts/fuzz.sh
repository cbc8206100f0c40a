#!/usr/bin/env bash
# Runs one fuzz target for real with clang's libFuzzer (ASan + UBSan):
#   bash scripts/fuzz.sh TARGET SECONDS [EXECUTIONS]
# TARGET is a file name under tests/fuzz without "_fuzz.cpp" (base64, release,
# minisign, unpack, percent_decode, semver, rfc3339, bridge_message), or "all".
# The committed seeds under tests/fuzz/corpus/TARGET are read, never written:
# inputs libFuzzer finds go to build/fuzz/corpus/TARGET, crashing inputs to
# build/fuzz/artifacts/TARGET. With EXECUTIONS a run also ends once it has
# run that many inputs. Ends with one line per run:
#   fuzz TARGET: N executions in S s, K crashes
# Not part of CI (the ordinary build replays the seeds); installs clang-16 and
# libc++ with apt-get when missing.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 TARGET|all SECONDS [EXECUTIONS]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=$2
runs=${3:--1}
if [ "$1" = all ]; then
  targets=()
  for f in "$root"/tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$f" _fuzz.cpp)
    targets+=("$name")
  done
else
  targets=("$1")
fi
for t in "${targets[@]}"; do
  if [ ! -f "$root/tests/fuzz/${t}_fuzz.cpp" ]; then
    echo "no fuzz target $t (tests/fuzz/${t}_fuzz.cpp)" >&2
    exit 2
  fi
done

bash "$root/scripts/setup-deps.sh" fuzz

build="$root/build/fuzz"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DCMAKE_CXX_FLAGS="-stdlib=libc++" -DCMAKE_EXE_LINKER_FLAGS="-stdlib=libc++" >/dev/null
fi
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' "${targets[@]}")

summary=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  log="$build/$t.log"
  before=$(find "$artifacts" -type f | wc -l)
  started=$(date +%s)
  # UBSan reports stop the run like a crash; leaks are reported too.
  status=0
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz_$t" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 -timeout=25 -rss_limit_mb=4096 \
    -artifact_prefix="$artifacts/" "$corpus" "$root/tests/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  elapsed=$(($(date +%s) - started))
  crashes=$(($(find "$artifacts" -type f | wc -l) - before))
  summary+=("fuzz $t: ${executions:-?} executions in $elapsed s, $crashes crashes (exit $status, log $log)")
done
printf '%s\n' "${summary[@]}"

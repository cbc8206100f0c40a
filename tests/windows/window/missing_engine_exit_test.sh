#!/usr/bin/env bash
# The client itself, a GUI-subsystem program, with no web engine (no WebView2
# runtime here): start-up
# fails, the text is on standard error, the process ends with status 101 by
# itself (a dialog would hold it open) and leaves no window on the display.
# Usage: missing_engine_exit_test.sh CLIENT_EXE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_test_lib.sh"
client=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A windowed program: the GUI subsystem, so Windows gives it no console.
headers=$(x86_64-w64-mingw32-objdump -p "$client")
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$headers" || fail "not a GUI-subsystem program"

wine "$client" >"$work/out" 2>"$work/err" &
pid=$!
wait_for 60 bash -c "! kill -0 $pid 2>/dev/null" || fail "the client did not end by itself (a dialog?)"
status=0
wait "$pid" || status=$?
cat "$work/err"
[ "$status" = 101 ] || fail "exit status $status, not 101"
grep -q '^error while running application: failed to create the web engine'"'"'s environment: ' "$work/err" ||
  fail "no start-up failure on standard error"
# Every X window Wine makes carries the process's id.
if [ -n "$(xdotool search --pid "$pid" 2>/dev/null || true)" ]; then fail "a window of the client is left"; fi
[ ! -s "$work/out" ] || fail "the client wrote to standard output: $(cat "$work/out")"
echo "status 101, no window"

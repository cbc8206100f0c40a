#!/usr/bin/env bash
# Runs the runtime DLL's tests (a Windows program, under Wine) against the
# scripted relay: starts fake_relay.js with a frame picture and a server
# certificate made here, names it to the program through the environment the
# DLL reads, and ends the relay when the program ends.
# Usage: run_fake_relay_test.sh NODE FAKE_RELAY_JS TEST_EXE [GTEST_ARGS...]
set -euo pipefail
node=$1
relay=$2
program=$3
shift 3
work=$(mktemp -d)
relay_pid=""
cleanup() {
  if [ -n "$relay_pid" ]; then kill "$relay_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

convert -size 40x30 xc:'#ff0000' "$work/frame.jpg"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj /CN=localhost >/dev/null 2>&1
# The relay ends when its standard input closes: a pipe held by this script.
mkfifo "$work/stdin"
"$node" "$relay" --port-file "$work/port" --frame "$work/frame.jpg" --certificate "$work/cert.pem" \
  <"$work/stdin" >"$work/relay.log" 2>&1 &
relay_pid=$!
exec 3>"$work/stdin"
for _ in $(seq 1 300); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || { cat "$work/relay.log" >&2; echo "the fake relay did not start" >&2; exit 1; }
read -r port token <"$work/port"
export ZELVOR_FORWARDING_RELAY="127.0.0.1:$port" ZELVOR_FORWARDING_TOKEN="$token"
status=0
wine "$program" "$@" >"$work/out" 2>&1 || status=$?
cat "$work/out"
if [ "$status" != 0 ]; then cat "$work/relay.log" >&2; fi
exit "$status"

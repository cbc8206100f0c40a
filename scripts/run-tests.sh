#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, the updater against real
# peers, and the window and bridge end to end under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh test

cmake --preset ci
cmake --build --preset ci -j"$(nproc)"

# The window tests need a display: start a private Xvfb unless one is given.
# -noreset: by default the server resets whenever its last client leaves, and
# a client connecting during that reset is refused; parallel tests hit the gap.
xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -noreset -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
    sleep 0.1
  done
fi
export WEBKIT_DISABLE_COMPOSITING_MODE=1

ctest --preset ci -j"$(nproc)"

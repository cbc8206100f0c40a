#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, the updater against real
# peers, and the window and bridge end to end under Xvfb.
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

#!/usr/bin/env bash
# Builds the client's demo preset, starts the demo portal on
# https://127.0.0.1:48443 (with a CA of its own under build/demo/demo-portal,
# which the demo build trusts) and runs the client against it.
# The portal's update endpoint offers version 0.0.2, a package signed at set-up
# with a demo key made under build/demo/update, which the demo build trusts:
# the client offers it in its own box at start.
#   scripts/run-demo.sh              # the update prompt
#   scripts/run-demo.sh page-driven  # the prompt off: the page's bridge panel checks and installs
# With a display the client window opens there; close it to end the demo.
# Without one the client runs on a private Xvfb: the script waits until the
# dealer page (and, with the prompt, the offer box) is on screen, saves a
# screenshot and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

case "${1:-prompt}" in
  prompt) preset=demo ;;
  page-driven) preset=demo-page-driven ;;
  *) echo "usage: $0 [prompt|page-driven]" >&2; exit 2 ;;
esac

bash scripts/setup-deps.sh demo
out="$root/build/demo"
state="$out/demo-portal"
port=48443
mkdir -p "$out"
# The update key must exist before configuring: the build trusts its .pub file.
python3 scripts/demo-portal/demo_update.py "$out/update"

cmake --preset "$preset"
cmake --build --preset "$preset" --target zelvor-dealer -j"$(nproc)"
client_bin="$root/build/$preset/src/zelvor-dealer"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Waits up to $2 seconds for the file $1 to hold the text $3.
wait_for_text() {
  local file=$1 seconds=$2 text=$3
  for _ in $(seq 1 $((seconds * 10))); do
    if grep -q -- "$text" "$file" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "gave up waiting for '$text' in $file" >&2
  return 1
}

python3 scripts/demo-portal/portal.py --port "$port" --state-dir "$state" --update-dir "$out/update" \
  >"$out/portal.log" 2>&1 &
pids+=($!)
wait_for_text "$out/portal.log" 30 "listening https://127.0.0.1:$port/"
echo "Demo portal: https://127.0.0.1:$port/dealer/ (CA: $state/ca.pem), offering update 0.0.2"

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting the client; close its window to end the demo."
  "$client_bin"
  exit 0
fi

# No display: a private X server, software rendering, and a screenshot once the
# page says (through the portal) that it has been painted.
Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$out/xvfb.display" 2>"$out/xvfb.log" &
pids+=($!)
wait_for_text "$out/xvfb.display" 30 "[0-9]"
export DISPLAY=":$(head -n1 "$out/xvfb.display")"
export WEBKIT_DISABLE_COMPOSITING_MODE=1

: >"$out/client.log"
"$client_bin" >"$out/client.log" 2>&1 &
client=$!
pids+=("$client")
for _ in $(seq 1 600); do
  if grep -q "beacon dealer-painted" "$out/portal.log"; then break; fi
  if ! kill -0 "$client" 2>/dev/null || [ "$_" = 600 ]; then
    echo "The dealer page did not appear; client output:" >&2
    cat "$out/client.log" >&2
    exit 1
  fi
  sleep 0.1
done
shown="the dealer page"
if [ "$preset" = demo ]; then
  # The client checks at start and shows its offer box once the portal has answered.
  offer="A new version of "
  if wait_for_text "$out/portal.log" 20 "update-check " 2>/dev/null; then
    for _ in $(seq 1 300); do
      if xwininfo -root -tree 2>/dev/null | grep -q "\"$offer"; then
        shown="the dealer page and the update offer box"
        sleep 0.5  # let the box paint
        break
      fi
      sleep 0.1
    done
  fi
  if [ "$shown" = "the dealer page" ]; then
    echo "No update offer box appeared; client output:" >&2
    cat "$out/client.log" >&2
  fi
fi
shot="$out/screenshot.png"
import -window root "$shot"
echo "The client ran on $DISPLAY under Xvfb; screenshot of $shown: $shot"

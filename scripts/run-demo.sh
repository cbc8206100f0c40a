#!/usr/bin/env bash
# Builds the client's demo preset, starts the demo portal on port 48443 (with
# a CA of its own under build/demo/demo-portal, which the demo build trusts)
# and runs the client against it.
# The portal's update endpoint offers version 0.0.2, a package signed at set-up
# with a demo key made under build/demo/update, which the demo build trusts:
# the client offers it in its own box at start.
#   scripts/run-demo.sh                      # the update prompt
#   scripts/run-demo.sh page-driven          # the prompt off: the page's bridge panel checks and installs
#   scripts/run-demo.sh windows [page-driven]
#                                            # the Windows client under Wine, on Chromium through the
#                                            # forwarding engine (tests/windows/forwarding_engine/run-client.sh)
# The Linux client reaches the portal as https://127.0.0.1:48443, the Windows
# one as https://localhost:48443: Wine's Schannel, which the updater uses,
# refuses a certificate for an IP address.
# With a display the client window opens there; close it to end the demo.
# Without one the client runs on a private Xvfb: the script waits until the
# dealer page (and, with the prompt, the offer box) is on screen, saves a
# screenshot and prints its path (the Windows demo: of the client's window).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() {
  echo "usage: $0 [windows] [prompt|page-driven]" >&2
  exit 2
}
platform=linux
if [ "${1:-}" = windows ]; then
  platform=windows
  shift
fi
case "${1:-prompt}" in
  prompt) preset=demo ;;
  page-driven) preset=demo-page-driven ;;
  *) usage ;;
esac
[ $# -le 1 ] || usage

out="$root/build/demo"
state="$out/demo-portal"
port=48443
mkdir -p "$out"
if [ "$platform" = windows ]; then
  bash scripts/setup-deps.sh windows-demo
  ZELVOR_WINDOWS_PREFIX=$(bash scripts/windows-deps.sh | tail -n1)
  export ZELVOR_WINDOWS_PREFIX
  preset="windows-$preset"
  portal_host=localhost
  shots="$out/windows"
else
  bash scripts/setup-deps.sh demo
  portal_host=127.0.0.1
  shots="$out"
fi
# The update key must exist before configuring: the build trusts its .pub file.
python3 scripts/demo-portal/demo_update.py "$out/update"

cmake --preset "$preset"
if [ "$platform" = windows ]; then
  cmake --build --preset "$preset" --target zelvor-dealer zelvor_webview2_loader -j"$(nproc)"
  client_bin="$root/build/$preset/bin/zelvor-dealer.exe"
  # The forwarding engine's runtime is a test program of the windows preset.
  cmake --preset windows
  cmake --build --preset windows --target zelvor_webview2_forwarding -j"$(nproc)"
else
  cmake --build --preset "$preset" --target zelvor-dealer -j"$(nproc)"
  client_bin="$root/build/$preset/src/zelvor-dealer"
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # run-client.sh, when it is ended, ends the client and the relay and waits
  # for its Wine server (30 s at most); the demo's Xvfb must outlive them.
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 350); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null || true; fi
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
echo "Demo portal: https://$portal_host:$port/dealer/ (CA: $state/ca.pem), offering update 0.0.2"

# Replaces the (sub)shell it runs in, so that its pid is the client's, or the
# run command's, which ends what it started when it is ended.
run_client() {
  if [ "$platform" = windows ]; then
    exec bash tests/windows/forwarding_engine/run-client.sh "$client_bin" --work "$out/windows-run"
  else
    exec "$client_bin"
  fi
}

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting the client; close its window to end the demo."
  (run_client)
  exit 0
fi

# No display: a private X server, software rendering, and a screenshot once the
# page says (through the portal) that it has been painted.
Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$out/xvfb.display" 2>"$out/xvfb.log" &
xvfb=$!
wait_for_text "$out/xvfb.display" 30 "[0-9]"
export DISPLAY=":$(head -n1 "$out/xvfb.display")"
export WEBKIT_DISABLE_COMPOSITING_MODE=1

: >"$out/client.log"
started=$SECONDS
run_client >"$out/client.log" 2>&1 &
client=$!
pids+=("$client")
for tick in $(seq 1 1200); do
  if grep -q "beacon dealer-painted" "$out/portal.log"; then break; fi
  if ! kill -0 "$client" 2>/dev/null || [ "$tick" = 1200 ]; then
    echo "The dealer page did not appear; client output:" >&2
    cat "$out/client.log" >&2
    exit 1
  fi
  sleep 0.1
done
shown="the dealer page"
echo "The dealer page was painted $((SECONDS - started)) s after the client's start."

window=""
if [ "$platform" = windows ]; then
  # The page's own word, through the relay's control connection: inside the
  # client, and greet answered by the host.
  control() {
    node tests/windows/forwarding_engine/relay/control.js --port-file "$out/windows-run/relay.port" "$@"
  }
  page_ready='document.getElementById("banner").className === "yes" &&
    [...document.querySelectorAll("#bridge td")].some((c) => c.className === "yes")'
  for tick in $(seq 1 300); do
    if [ "$(control eval "$page_ready" 2>/dev/null)" = '{"value":true}' ]; then break; fi
    if [ "$tick" = 300 ]; then
      echo "The page did not say it runs inside the client with greet answered; client output:" >&2
      cat "$out/client.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  shown="the dealer page (inside the client, greet answered)"
  window=$(xdotool search --name '^ZELVOR' 2>/dev/null | head -n1)
fi

if [ "$preset" = demo ] || [ "$preset" = windows-demo ]; then
  # The client checks at start and shows its offer box once the portal has answered.
  offer="A new version of "
  if wait_for_text "$out/portal.log" 60 "update-check " 2>/dev/null; then
    for _ in $(seq 1 300); do
      if xwininfo -root -tree 2>/dev/null | grep -q "\"$offer"; then
        shown="$shown and the update offer box"
        echo "The offer box appeared $((SECONDS - started)) s after the client's start."
        sleep 0.5  # let the box paint
        break
      fi
      sleep 0.1
    done
  fi
  if [[ $shown != *"offer box" ]]; then
    echo "No update offer box appeared; client output:" >&2
    cat "$out/client.log" >&2
  fi
fi
mkdir -p "$shots"
shot="$shots/screenshot.png"
if [ -n "$window" ]; then
  # The client's window as the screen shows it, the offer box over it included.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
else
  import -window root "$shot"
fi
echo "The client ran on $DISPLAY under Xvfb for $((SECONDS - started)) s; screenshot of $shown: $shot"

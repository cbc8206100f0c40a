#!/usr/bin/env bash
# The client itself (zelvor-dealer.exe) under Wine against the stand-in
# engine, which the real loader loads as a fixed-version runtime: the window
# shows the stand-in's page area, and what the engine raises reaches the
# client as it would from a real runtime.
# Usage: client_with_stand_in_test.sh CASE CLIENT_EXE RUNTIME_FOLDER DRIVER_EXE [SCREENSHOT_PNG]
#   close-button   the page area is painted, the window stays up until the close button: status 0
#   page-close     the page closes its window: destroyed at once, status 0
#   messages       a portal message gets its reply script; what must reach nothing does not
#   fail-environment, fail-controller, fail-controller-later
#                  creation failing at that step: status 101, no window
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../window/wine_test_lib.sh"
case=$1
client=$2
runtime=$3
driver=$4
screenshot=${5:-}
work=$(mktemp -d)
trap 'if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

# A copy of the program under a name of this case's own: the loader's policy
# names a runtime per program name, and zelvor-dealer.exe itself must keep
# finding none (the missing-runtime test) in the shared prefix.
name="zelvor-dealer-stand-in-$case.exe"
mkdir -p "$work/bin"
cp "$client" "$work/bin/$name"
cp "$(dirname "$client")/WebView2Loader.dll" "$work/bin/"
wine reg add 'HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder' /v "$name" /t REG_SZ \
  /d "$(winepath -w "$runtime")" /f >/dev/null 2>&1
if [ -n "$screenshot" ]; then
  link_cjk_fonts
  # No window manager here: Wine draws the frame, so the screenshot has the title bar.
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$name\\X11 Driver" /v Decorated /d N /f >/dev/null 2>&1
fi

export ZELVOR_STAND_IN_RECORD
ZELVOR_STAND_IN_RECORD=$(winepath -w "$work/record")
case $case in
  fail-environment) export ZELVOR_STAND_IN_FAIL=environment ;;
  fail-controller) export ZELVOR_STAND_IN_FAIL=controller ;;
  fail-controller-later) export ZELVOR_STAND_IN_FAIL=controller:later ;;
esac

# Wine's helpers inherit the streams: files, never pipes.
wine "$work/bin/$name" >"$work/out" 2>"$work/err" &
pid=$!

ended() { ! kill -0 "$pid" 2>/dev/null; }
# Sets `status` (the client is this shell's child: no subshell can wait for it).
await_end() {
  wait_for 60 ended || fail "the client did not end"
  status=0
  wait "$pid" || status=$?
  pid=""
}
recorded() { [ -f "$work/record" ] && tr '\036' '\n' <"$work/record" | grep -q -- "$1"; }
drive() {
  local answer
  answer=$(wine "$driver" "$name" "$@" 2>/dev/null) || fail "the driver found no page area for: $*"
  tr -d '\r' <<<"$answer"
}

if [[ $case == fail-* ]]; then
  await_end
  cat "$work/err"
  [ "$status" = 101 ] || fail "exit status $status, not 101"
  grep -q '^error while running application: ' "$work/err" || fail "no start-up failure on standard error"
  recorded '^CreateCoreWebView2EnvironmentWithOptions ' || fail "the stand-in was never asked for an environment"
  if [ "$case" != fail-environment ]; then
    recorded '^CreateCoreWebView2Controller ' || fail "the stand-in was never asked for a controller"
  fi
  if [ -n "$(xdotool search --pid "$pid" 2>/dev/null || true)" ]; then fail "a window of the client is left"; fi
  echo "status 101, no window"
  exit 0
fi

# The window is up once its web view has started the first navigation.
wait_for 60 recorded '^Navigate https://' || { cat "$work/err" >&2; fail "the client's web view never navigated"; }
xid=""
find_window() { xid=$(xdotool search --all --pid "$pid" --name 'ZELVOR' 2>/dev/null | head -n1) && [ -n "$xid" ]; }
wait_for 30 find_window || fail "no X window of the client"
title=$(xprop -id "$xid" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "ZELVOR经销商端"' ] || fail "title on X: $title"

case $case in
  close-button)
    eval "$(xdotool getwindowgeometry --shell "$xid")"
    cx=$((X + WIDTH / 2))
    cy=$((Y + HEIGHT * 3 / 4))
    painted() {
      import -window root "$work/shot.png" 2>/dev/null &&
        convert "$work/shot.png" -crop "1x1+$cx+$cy" -depth 8 txt:- 2>/dev/null | grep -qi '#DDEEFF'
    }
    wait_for 30 painted || fail "the stand-in's page area was not painted at $cx,$cy"
    if [ -n "$screenshot" ]; then
      mkdir -p "$(dirname "$screenshot")"
      cp "$work/shot.png" "$screenshot"
      echo "screenshot: $screenshot"
    fi
    # Still up a while later: nothing but the close ends it.
    sleep 2
    ended && fail "the client ended by itself"
    python3 "$here/../window/close_request.py" "$xid"
    await_end
    [ "$status" = 0 ] || { cat "$work/err" >&2; fail "exit status $status after the close button"; }
    ;;
  page-close)
    [ "$(drive close)" = 1 ] || fail "the client registered no close handler"
    await_end
    [ "$status" = 0 ] || { cat "$work/err" >&2; fail "exit status $status after the page's close"; }
    ;;
  messages)
    portal=https://dealer.zelvor.com/dealer/
    # Each event reaches the client's one handler, which then judges it.
    raise() {
      local called
      called=$(drive "$@")
      [ "$called" = 1 ] || fail "$called handlers of the client got: $*"
    }
    raise navigation-starting "$portal"
    call() { echo "{\"cmd\":\"host\",\"callback\":$1,\"error\":$(($1 + 1)),\"__hostModule\":\"App\",\"message\":{\"cmd\":\"getAppVersion\"}}"; }
    # What must reach nothing: a JSON value that is no string, a mouse text,
    # a text without the channel secret (a sub-frame's, or page code calling
    # the engine directly), one from a remote sender.
    raise message "$portal" "$(call 610)" json layer
    raise message "$portal" __WEBVIEW_LEFT_MOUSE_DOWN__ string layer
    raise message "$portal" "$(call 630)" string raw
    raise message "https://remote.example/" "$(call 640)" string layer
    # The portal's own call, last: its reply comes after anything the others could have caused.
    raise message "$portal" "$(call 650)" string layer
    wait_for 30 recorded '^ExecuteScript .*_650' || { tr '\036' '\n' <"$work/record" | tail -n 20 >&2; fail "no reply script for the portal's call"; }
    tr '\036' '\n' <"$work/record" | grep '^ExecuteScript .*_650' | head -n1 | cut -c1-200
    for id in 610 611 630 631 640 641; do
      if recorded "^ExecuteScript .*_$id\\b"; then fail "message $id reached the dispatcher"; fi
    done
    python3 "$here/../window/close_request.py" "$xid"
    await_end
    [ "$status" = 0 ] || fail "exit status $status after the close button"
    ;;
  *) fail "unknown case $case" ;;
esac
expect_window_gone "$xid"
echo "$case: status 0, no window left"

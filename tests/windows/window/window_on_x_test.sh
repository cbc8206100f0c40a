#!/usr/bin/env bash
# The client's window under Wine on the X display, with the stand-in web
# view: its title as X has it, its page area on screen (a screenshot saved
# under the build folder), and the close button ending the process with
# status 0 and no window left.
# Usage: window_on_x_test.sh DEMO_EXE SCREENSHOT_PNG
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_test_lib.sh"
demo=$1
screenshot=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

link_cjk_fonts
# With no window manager on the display nothing would draw the frame: the
# demo (only) gets Wine's own, so the screenshot shows the title bar.
wine reg add 'HKCU\Software\Wine\AppDefaults\zelvor-window-demo.exe\X11 Driver' /v Decorated /d N /f \
  >/dev/null 2>&1
# Wine's helpers inherit the streams: files, never pipes.
wine "$demo" >"$work/out" 2>"$work/err" &
pid=$!
wait_for 60 grep -q '^window xid=' "$work/out" || { cat "$work/err" >&2; fail "the window did not open"; }
facts=$(grep '^window xid=' "$work/out")
echo "$facts"
xid=$(sed -E 's/.*xid=([0-9]+).*/\1/' <<<"$facts")
[ "$xid" != 0 ] || fail "no X window for the main window"

# The title, as UTF-8 on the X window.
title=$(xprop -id "$xid" _NET_WM_NAME)
echo "$title"
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "ZELVOR经销商端"' ] || fail "title on X: $title"

# The page area is painted: the stand-in's background colour in the middle of the client area.
inner=$(sed -E 's/.*inner=([-0-9]+),([-0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3 \4/' <<<"$facts")
read -r ix iy iw ih <<<"$inner"
cx=$((ix + iw / 2))
cy=$((iy + ih * 3 / 4))
painted() {
  import -window root "$work/shot.png" 2>/dev/null &&
    convert "$work/shot.png" -crop "1x1+$cx+$cy" -depth 8 txt:- 2>/dev/null | grep -qi '#F6F8FB'
}
wait_for 30 painted || fail "the stand-in page area was not painted at $cx,$cy"
mkdir -p "$(dirname "$screenshot")"
cp "$work/shot.png" "$screenshot"
echo "screenshot: $screenshot"

# The close button: no page listener vetoes, so the last window goes and the process ends with 0.
python3 "$here/close_request.py" "$xid"
wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "the close request did not end the client"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || { cat "$work/err" >&2; fail "exit status $status after the close request"; }
expect_window_gone "$xid"
echo "closed: status 0"

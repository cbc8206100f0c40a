#!/usr/bin/env bash
# Runs a build of zelvor-dealer.exe under Wine with the forwarding engine:
# Debian's Chromium, driven by the relay, behind the real WebView2 loader.
# For checking a build by hand and for black-box checks from outside the
# test suite.
#
#   run-client.sh EXE [--ca PEM] [--prefix DIR] [--runtime DIR] [--port-file FILE]
#                     [--work DIR] [--chromium PATH] [-- CLIENT_ARGUMENTS...]
#
#   EXE          the client, with WebView2Loader.dll beside it (any build)
#   --ca PEM     a CA the machine's store would trust: the relay's Chromium
#                trusts it (a build made with ZELVOR_EXTRA_CA_FILE trusts its
#                own CA itself and needs none)
#   --prefix     the Wine prefix (default build/forwarding-client/wine-prefix,
#                created when missing)
#   --runtime    the forwarding runtime folder the loader's policy names
#                (default build/windows/bin/webview2-forwarding-runtime)
#   --port-file  where the relay writes "PORT TOKEN" (default in the work folder)
#   --work       the folder for the logs and the port file (default a new one
#                under build/forwarding-client, removed after a clean run)
#   --chromium   the Chromium the relay starts (default: the relay's)
#
# With DISPLAY unset the client runs on a private Xvfb. The relay's port file
# is printed as soon as the relay listens, so that a check can drive the
# page meanwhile (relay/control.js --port-file FILE eval EXPRESSION). When the
# client ends, on Ctrl-C or on SIGTERM (started in the background by a
# script, the shell ignores SIGINT), everything this script started is ended: the
# relay and its Chromium, the Wine programs (the Wine server it started is
# waited for), the Xvfb. Its exit status is the client's.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$here/../window/wine_test_lib.sh"
source "$root/scripts/lib/private-display.sh"

# The comment above, as the usage text.
usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -n 's/^# \{0,1\}//p'
}

exe=""
ca=""
prefix="$root/build/forwarding-client/wine-prefix"
runtime="$root/build/windows/bin/webview2-forwarding-runtime"
port_file=""
work=""
chromium=""
client_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --ca) ca=$(realpath "${2:?}"); shift 2 ;;
    --prefix) prefix=$(realpath -m "${2:?}"); shift 2 ;;
    --runtime) runtime=$(realpath "${2:?}"); shift 2 ;;
    --port-file) port_file=$(realpath -m "${2:?}"); shift 2 ;;
    --work) work=$(realpath -m "${2:?}"); shift 2 ;;
    --chromium) chromium=${2:?}; shift 2 ;;
    --help) usage; exit 0 ;;
    --) shift; client_args=("$@"); break ;;
    -*) usage >&2; exit 2 ;;
    *) [ -z "$exe" ] || { usage >&2; exit 2; }; exe=$(realpath "$1"); shift ;;
  esac
done
[ -n "$exe" ] || { usage >&2; exit 2; }
[ -f "$exe" ] || fail "no client at $exe"
[ -f "$(dirname "$exe")/WebView2Loader.dll" ] || fail "WebView2Loader.dll is not beside $exe"
[ -f "$runtime/EBWebView/x64/EmbeddedBrowserWebView.dll" ] ||
  fail "no forwarding runtime in $runtime (the windows preset's target zelvor_webview2_forwarding builds it)"
for tool in wine wineserver wineboot winepath node; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/setup-deps.sh test; bash scripts/windows-deps.sh)"
done

keep_work=1
if [ -z "$work" ]; then
  mkdir -p "$root/build/forwarding-client"
  work=$(mktemp -d "$root/build/forwarding-client/run.XXXXXX")
  keep_work=0
fi
mkdir -p "$work"
[ -n "$port_file" ] || port_file="$work/relay.port"
rm -f "$port_file"

client_pid=""
tail_pid=""
relay_pid=""
relay_in=""
own_server=0
status=1
finish() {
  trap - EXIT INT TERM
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill "$client_pid" 2>/dev/null || true
    wait_for 10 eval '! kill -0 "$client_pid" 2>/dev/null' || kill -KILL "$client_pid" 2>/dev/null || true
  fi
  if [ -n "$tail_pid" ]; then kill "$tail_pid" 2>/dev/null || true; fi
  # The relay ends when its standard input closes, and ends its Chromium.
  if [ -n "$relay_in" ]; then exec {relay_in}>&-; fi
  if [ -n "$relay_pid" ]; then
    wait_for 10 eval '! kill -0 "$relay_pid" 2>/dev/null' || kill "$relay_pid" 2>/dev/null || true
  fi
  # A server this run started ends by itself a few seconds after its last
  # program; it is waited for, not killed, since another run of this script
  # may have started a client in the same prefix meanwhile.
  if [ "$own_server" = 1 ]; then timeout 30 wineserver -w >/dev/null 2>&1 || true; fi
  stop_private_display
  if [ "$status" = 0 ] && [ "$keep_work" = 0 ]; then rm -rf "$work"; fi
  exit "$status"
}
trap finish EXIT
trap 'status=130; finish' INT
trap 'status=143; finish' TERM

start_private_display_if_needed

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
# One server for every Wine command below, staying three seconds after the
# last program ends; it answers 2 when one already serves this prefix (the
# test suite's, say), which is then left alone.
if wineserver -p3 >"$work/wineserver.log" 2>&1; then own_server=1; fi
if [ ! -f "$prefix/system.reg" ]; then
  echo "Creating the Wine prefix $prefix"
  wineboot -i >"$work/wineboot.log" 2>&1
fi
# A set-up command in the prefix. A server that is ending (an earlier run's,
# in the seconds after its last program) can refuse it; it is tried once
# more when that server has gone, and a second refusal fails the run aloud.
wine_setup() {
  "$@" >>"$work/wine-setup.log" 2>&1 && return 0
  timeout 10 wineserver -w >/dev/null 2>&1 || true
  if wineserver -p3 >>"$work/wineserver.log" 2>&1; then own_server=1; fi
  "$@" >>"$work/wine-setup.log" 2>&1 || fail "Wine refused '$*': $(tail -n 5 "$work/wine-setup.log")"
}
wine_setup link_cjk_fonts
name=$(basename "$exe")
wine_setup wine reg add 'HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder' /v "$name" \
  /t REG_SZ /d "$(winepath -w "$runtime")" /f
# Without a window manager (a bare Xvfb) Wine draws the frames itself, so
# the windows have their title bars and close buttons.
frame_key="HKCU\\Software\\Wine\\AppDefaults\\$name\\X11 Driver"
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  wine_setup wine reg add "$frame_key" /v Decorated /d N /f
else
  wine reg delete "$frame_key" /v Decorated /f >/dev/null 2>&1 || true
fi

relay_args=(--port-file "$port_file")
[ -z "$ca" ] || relay_args+=(--ca-file "$ca")
[ -z "$chromium" ] || relay_args+=(--chromium "$chromium")
# Its standard input is a pipe held by this shell: however this script ends,
# the pipe closes and the relay with it.
exec {relay_in}> >(exec node "$here/relay/relay.js" "${relay_args[@]}" >"$work/relay.log" 2>&1)
relay_pid=$!
wait_for 30 grep -sqE '^[0-9]+ [0-9a-f]{32}$' "$port_file" || { cat "$work/relay.log" >&2; fail "the relay did not start"; }
read -r relay_port relay_token <"$port_file"
export ZELVOR_FORWARDING_RELAY="127.0.0.1:$relay_port" ZELVOR_FORWARDING_TOKEN="$relay_token"
echo "relay port file: $port_file"
echo "logs: $work (client.out, client.err, relay.log)"

# Wine's helpers inherit the streams of the program that starts them: files,
# never the caller's pipes.
wine "$exe" "${client_args[@]}" >"$work/client.out" 2>"$work/client.err" &
client_pid=$!
tail -n +1 -f --pid="$client_pid" "$work/client.err" >&2 &
tail_pid=$!
status=0
wait "$client_pid" || status=$?
client_pid=""
echo "the client ended with status $status"

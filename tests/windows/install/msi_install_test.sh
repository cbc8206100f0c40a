#!/usr/bin/env bash
# The MSI under Wine's real msiexec, in a prefix of the test's own: installed
# into "ZELVOR经销商端" under Program Files with both files and the Start-menu
# shortcut, registered with its version; a newer package replaces it (one
# product, the newer version) and an older one then refuses to install; /x
# leaves nothing behind.
#   msi_install_test.sh BIN_DIR WORK_DIR
set -euo pipefail
bin=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
bash "$repo/packaging/windows/make-msi.sh" "$bin" 0.0.1 "$work/older.msi"
bash "$repo/packaging/windows/make-msi.sh" "$bin" 0.0.2 "$work/newer.msi"
source "$here/own_wine_prefix.sh"
start_own_wine_prefix "$work/prefix"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
folder="$drive_c/Program Files/ZELVOR经销商端"

msiexec_run() {  # ARGS...: wine waits for msiexec; its output goes to a log
  local status=0
  wine msiexec "$@" >>"$wine_logs/msiexec.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "msiexec $* exited $status"
}

shortcuts() { find "$drive_c" -name 'ZELVOR经销商端.lnk'; }

expect_installed() {  # VERSION
  for file in zelvor-dealer.exe WebView2Loader.dll; do
    cmp -s "$folder/$file" "$bin/$file" || fail "$1: $folder/$file is not the built $file"
  done
  local links
  links=$(shortcuts)
  [ "$(grep -c . <<<"$links")" -eq 1 ] || fail "$1: shortcuts found: '${links}'"
  # The shortcut names the installed program: the link holds its folder and
  # file names in UTF-16.
  [ -z "$links" ] || python3 -c '
import sys
link = open(sys.argv[1], "rb").read()
sys.exit(not all(name.encode("utf-16-le") in link for name in ("ZELVOR经销商端", "zelvor-dealer.exe")))' "$links" ||
    fail "$1: the shortcut does not name ZELVOR经销商端 and zelvor-dealer.exe"
  local products
  products=$(registered_products)
  [ "$(grep -c . <<<"$products")" -eq 1 ] || fail "$1: registered products: '${products}'"
  [ "${products%% *}" = "$1" ] || fail "$1: registered version is '${products%% *}'"
}

msiexec_run /i "$(winepath -w "$work/older.msi")" /passive
expect_installed 0.0.1
older_code=$(registered_products | cut -d' ' -f2)

msiexec_run /i "$(winepath -w "$work/newer.msi")" /passive
expect_installed 0.0.2
[ "$(registered_products | cut -d' ' -f2)" != "$older_code" ] || fail "the newer package kept the older product code"

# The older package refuses to install over the newer one.
# Quiet, not passive: a passive refusal waits in a message box for a person
# (on a display), so the refusal must come back as the exit status alone.
status=0
wine msiexec /i "$(winepath -w "$work/older.msi")" /qn >>"$wine_logs/msiexec.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the older package installed over the newer one"
expect_installed 0.0.2

msiexec_run /x "$(winepath -w "$work/newer.msi")" /passive
[ ! -e "$folder" ] || fail "after /x: $folder is still there: $(ls -A "$folder")"
[ -z "$(shortcuts)" ] || fail "after /x: shortcut left: $(shortcuts)"
[ -z "$(registered_products)" ] || fail "after /x: still registered: $(registered_products)"

echo "msi install, upgrade and removal: $failures failed"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# The whole update under Wine: the client's installed 0.0.1 (from the older
# MSI) and the signed release of 0.0.2 on the loopback HTTPS server (a test
# CA, "localhost"); update-driver.exe runs the client's check and
# downloadAndInstall. With PowerShell unable to start (Wine's is a stub that
# runs nothing; it is removed here), the Windows Installer is started
# directly: the process ends with 0 and 0.0.2 replaces 0.0.1.
#   update_test.sh BIN_DIR UPDATE_DRIVER_EXE WORK_DIR
set -euo pipefail
bin=$1 driver=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
rm -rf "$work"
mkdir -p "$work/key" "$work/served/soft/windows/x86_64" "$work/served/downloads"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

minisign -G -W -p "$work/key/release.pub" -s "$work/key/release.key" >/dev/null
bash "$repo/packaging/windows/make-msi.sh" "$bin" 0.0.1 "$work/zelvor-dealer-0.0.1-x64.msi"
source "$here/own_wine_prefix.sh"
source "$here/update_server.sh"
start_update_server "$work" "$work/served"
bash "$repo/scripts/release-windows.sh" --key "$work/key/release.key" \
  --base-url "https://localhost:$server_port/downloads" --bin "$bin" --version 0.0.2 \
  --output "$work/release" >/dev/null 2>"$work/release.log"
cp "$work/release/zelvor-dealer-0.0.2-x64.zip" "$work/served/downloads/"
cp "$work/release/release.json" "$work/served/soft/windows/x86_64/0.0.1"

start_own_wine_prefix "$work/prefix"
wine msiexec /i "$(winepath -w "$work/zelvor-dealer-0.0.1-x64.msi")" /passive >>"$wine_logs/msiexec.log" 2>&1
[ "$(registered_products | cut -d' ' -f1)" = 0.0.1 ] || fail "the older MSI did not install: $(registered_products)"
rm -f "$drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"

status=0
wine "$driver" "https://localhost:$server_port/soft/{{target}}/{{arch}}/{{current_version}}" \
  "$(base64 -w0 "$work/key/release.pub")" "$(winepath -w "$server_ca")" >"$work/driver.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the update ended with $status: $(tail -c 600 "$work/driver.log")"
grep -q "PowerShell failed to start" "$work/driver.log" || fail "PowerShell was not what failed: $(tail -c 600 "$work/driver.log")"
# msiexec runs on after the client has ended: the newer version is registered when it is done.
for _ in $(seq 180); do
  products=$(registered_products)
  [ "$products" != "" ] && [ "$(grep -c . <<<"$products")" -eq 1 ] && [ "${products%% *}" = 0.0.2 ] && break
  sleep 1
done
[ "$products" != "" ] && [ "$(grep -c . <<<"$products")" -eq 1 ] && [ "${products%% *}" = 0.0.2 ] ||
  fail "after the update: registered '$products'"
cmp -s "$drive_c/Program Files/ZELVOR经销商端/zelvor-dealer.exe" "$bin/zelvor-dealer.exe" ||
  fail "the installed program is not the package's"

echo "whole update under Wine: $failures failed"
[ "$failures" -eq 0 ]

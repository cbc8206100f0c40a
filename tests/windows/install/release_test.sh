#!/usr/bin/env bash
# The signed release as the client takes it: scripts/release-windows.sh,
# given no code-signing certificate, builds the MSI, signs a zip holding it
# at its top level with a minisign key made here and writes the per-platform
# release description; the loopback HTTPS server (a test CA, "localhost")
# serves both, and zelvor-release-check.exe under Wine checks for the update
# and plans its installation as the client would. Without a certificate the
# release says plainly that it is not code-signed, and nothing in it is.
#   release_test.sh BIN_DIR RELEASE_CHECK_EXE WORK_DIR
set -euo pipefail
bin=$1 release_check=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
rm -rf "$work"
mkdir -p "$work/key" "$work/served/soft/windows/x86_64"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

minisign -G -W -p "$work/key/release.pub" -s "$work/key/release.key" >/dev/null

source "$here/own_wine_prefix.sh"
source "$here/update_server.sh"
start_update_server "$work" "$work/served"
port=$server_port

bash "$repo/scripts/release-windows.sh" --key "$work/key/release.key" --base-url "https://localhost:$port/downloads" \
  --bin "$bin" --version 0.0.2 --notes "发布说明 0.0.2" --output "$work/release" >/dev/null 2>"$work/release.log"
mkdir -p "$work/served/downloads"
cp "$work/release/zelvor-dealer-0.0.2-x64.zip" "$work/served/downloads/"
cp "$work/release/release.json" "$work/served/soft/windows/x86_64/0.0.1"

# The archive: the MSI alone at its top level; the signature verifies with the public key.
python3 - "$work/release/zelvor-dealer-0.0.2-x64.zip" "$work/release/zelvor-dealer-0.0.2-x64.msi" <<'PY' ||
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    names = archive.namelist()
    assert names == ["zelvor-dealer-0.0.2-x64.msi"], names
    assert archive.read(names[0]) == open(sys.argv[2], "rb").read(), "the MSI differs"
PY
  fail "the archive is not the MSI alone"
minisign -V -q -p "$work/key/release.pub" -m "$work/release/zelvor-dealer-0.0.2-x64.zip" ||
  fail "minisign does not verify the archive"

# Unsigned, and saying so: no Authenticode signature on the MSI, on the
# program inside it or on the tool, and no line claiming one.
grep -q "^release-windows: UNSIGNED release: no code-signing certificate was given" "$work/release.log" ||
  fail "the release does not say it is unsigned: $(cat "$work/release.log")"
! grep -qi "code-signed (" "$work/release.log" || fail "an unsigned release claims a signature: $(cat "$work/release.log")"
mkdir "$work/extracted"
(cd "$work/extracted" && msiextract "$work/release/zelvor-dealer-0.0.2-x64.msi" >/dev/null)
for file in "$work/release/zelvor-dealer-0.0.2-x64.msi" "$work/release/zelvor-release-check.exe" \
  "$(find "$work/extracted" -name zelvor-dealer.exe)"; do
  ! osslsigncode extract-signature -in "$file" -out "$work/signature.p7" >/dev/null 2>&1 ||
    fail "$(basename "$file") of an unsigned release carries a signature"
  rm -f "$work/signature.p7"
done

# Programs whose build trusts a test CA are never released.
mkdir -p "$work/test-tree/bin"
ln -s "$bin"/zelvor-dealer.exe "$bin"/zelvor-release-check.exe "$bin"/WebView2Loader.dll "$work/test-tree/bin/"
printf 'ZELVOR_EXTRA_CA_FILE:FILEPATH=/tmp/test-ca.pem\nCMAKE_PROJECT_VERSION:STATIC=0.0.2\n' \
  >"$work/test-tree/CMakeCache.txt"
status=0
bash "$repo/scripts/release-windows.sh" --key "$work/key/release.key" --base-url https://localhost/downloads \
  --bin "$work/test-tree/bin" --output "$work/test-tree/release" >/dev/null 2>"$work/test-tree.log" || status=$?
[ "$status" -eq 1 ] && grep -q "^release-windows: this tree trusts an extra CA" "$work/test-tree.log" &&
  [ ! -e "$work/test-tree/release" ] || fail "a test tree's release: exit $status, $(cat "$work/test-tree.log")"

start_own_wine_prefix "$work/prefix"
ca=$(winepath -w "$server_ca")
pubkey=$(base64 -w0 "$work/key/release.pub")
run_tool() {  # NAME ARGS...: zelvor-release-check.exe under Wine, its answer in $work/NAME.json
  local name=$1 status=0
  shift
  wine "$release_check" "$@" >"$work/$name.json" 2>"$work/$name.err" || status=$?
  [ "$status" -eq 0 ] || fail "$name exited $status: $(cat "$work/$name.json"; tail -c 600 "$work/$name.err")"
}
run_tool check check --endpoint "https://localhost:$port/soft/{{target}}/{{arch}}/{{current_version}}" \
  --extra-ca-file "$ca"
python3 - "$work/check.json" "$work/release/release.json" <<'PY' || fail "check: $(cat "$work/check.json")"
import json, sys
update, release = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
entry = release["platforms"]["windows-x86_64"]
assert update["shouldUpdate"] is True and update["version"] == "0.0.2", update
assert update["currentVersion"] == "0.0.1" and update["body"] == "发布说明 0.0.2", update
assert update["downloadUrl"] == entry["url"] and update["signature"] == entry["signature"], update
assert update["withElevatedTask"] is False, update
PY

# The plan takes the package from the server and the signature text from the
# description. The executable's path is ASCII: Wine turns a Unix command line
# into UTF-16 through a locale this machine may not have, and CJK became "?".
python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["signature"])' "$work/check.json" >"$work/signature.txt"
run_tool plan plan "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["downloadUrl"])' "$work/check.json")" \
  "$(winepath -w "$work/signature.txt")" --pubkey "$pubkey" --extra-ca-file "$ca" \
  --executable 'C:\Program Files\ZELVOR\zelvor-dealer.exe'
python3 - "$work/plan.json" <<'PY' || fail "plan: $(cat "$work/plan.json")"
import json, sys
plan = json.load(open(sys.argv[1]))
assert plan["installer"]["kind"] == "msi", plan
msi = plan["installer"]["path"]
assert msi.endswith("\\zelvor-dealer-0.0.2-x64.msi") and "\\.tmp" in msi, msi
powershell = plan["launch"][0]
assert powershell["step"] == "powershell", powershell
assert powershell["program"].lower() == "c:\\windows\\system32\\windowspowershell\\v1.0\\powershell.exe", powershell
assert powershell["arguments"][9] == '"""' + msi + '"""', powershell
assert powershell["arguments"][12] == '"C:\\Program Files\\ZELVOR\\zelvor-dealer.exe"', powershell
assert plan["launch"][1]["arguments"] == ["/i", msi, "/passive", "/promptrestart"], plan["launch"][1]
PY

# Another key's signature is refused with the client's own text.
minisign -G -W -p "$work/key/other.pub" -s "$work/key/other.key" >/dev/null
status=0
wine "$release_check" plan "https://localhost:$port/downloads/zelvor-dealer-0.0.2-x64.zip" \
  "$(winepath -w "$work/signature.txt")" --pubkey "$(base64 -w0 "$work/key/other.pub")" --extra-ca-file "$ca" \
  >"$work/other.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q '^Verify signature error: UnexpectedKeyId' "$work/other.txt" ||
  fail "another key: exit $status, $(tail -c 600 "$work/other.txt")"

echo "windows release: $failures failed"
[ "$failures" -eq 0 ]

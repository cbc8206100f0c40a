#!/usr/bin/env bash
# The code-signed release: a code-signing CA and certificate made here with
# openssl; scripts/release-windows.sh signs the programs, builds the MSI from
# them and signs it, once with a PKCS#12 file whose password comes from the
# environment, time-stamped by a loopback RFC 3161 service, and once with the
# key on a software PKCS#11 token whose PIN comes from a file. Every
# signature verifies against the CA with
# osslsigncode and under Wine's WinVerifyTrust; one flipped byte breaks it;
# the program's resources read back as the build's; the password reaches
# osslsigncode through a file, never on its command line.
#   signing_test.sh BIN_DIR SYSTEM_TESTS_EXE TRUST_PROBE_EXE WORK_DIR
set -euo pipefail
bin=$1 system_tests=$2 trust_probe=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
rm -rf "$work"
mkdir -p "$work/pki" "$work/tools"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
name=zelvor-dealer-0.0.3-x64

# The CA and the signer's certificate, good for two days from now.
cat >"$work/pki/openssl.cnf" <<'EOF'
[req]
distinguished_name = name
[name]
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[time_stamping]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
default_tsa = service
[service]
serial = $ENV::ZELVOR_TSA_DIR/serial
signer_cert = $ENV::ZELVOR_TSA_DIR/tsa.pem
signer_key = $ENV::ZELVOR_TSA_DIR/tsa.key
certs = $ENV::ZELVOR_TSA_DIR/ca.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
export ZELVOR_TSA_DIR=$work/pki
pki() { (cd "$work/pki" && openssl "$@" 2>>openssl.log); }
pki req -x509 -config openssl.cnf -extensions ca -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem \
  -days 2 -subj "/CN=ZELVOR test code-signing CA"
pki req -x509 -config openssl.cnf -extensions signer -newkey rsa:2048 -nodes -keyout signer.key \
  -out signer.pem -days 2 -subj "/O=ZELVOR/CN=ZELVOR" -CA ca.pem -CAkey ca.key
pki req -x509 -config openssl.cnf -extensions time_stamping -newkey rsa:2048 -nodes -keyout tsa.key \
  -out tsa.pem -days 2 -subj "/CN=ZELVOR test time-stamping service" -CA ca.pem -CAkey ca.key
cat "$work/pki/signer.pem" "$work/pki/ca.pem" >"$work/pki/chain.pem"
echo 01 >"$work/pki/serial"
# Spaces, a dollar sign and letters beyond ASCII: a password quoted or
# expanded on its way would not open the file.
export ZELVOR_TEST_CODE_SIGNING_PASSWORD='pässwörd mit $HOME und Leerzeichen'
printf '%s\n' "$ZELVOR_TEST_CODE_SIGNING_PASSWORD" >"$work/pki/password.txt"
pki pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password.txt -out signer.p12
rm "$work/pki/password.txt"
minisign -G -W -p "$work/pki/release.pub" -s "$work/pki/release.key" >/dev/null

# osslsigncode first on the search path records every command line it is given.
real_osslsigncode=$(command -v osslsigncode)
cat >"$work/tools/osslsigncode" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/osslsigncode-calls"
exec "$real_osslsigncode" "\$@"
EOF
chmod +x "$work/tools/osslsigncode"

source "$here/own_wine_prefix.sh"
# The time-stamping service, ended when its input closes or by its pid.
mkfifo "$work/tsa.in"
python3 "$here/timestamp_server.py" "$work/pki/openssl.cnf" "$work/pki" \
  <"$work/tsa.in" >"$work/tsa.out" 2>"$work/tsa.err" &
tsa_pid=$!
exec 7>"$work/tsa.in"
on_exit 'exec 7>&-; kill "$tsa_pid" 2>/dev/null; wait "$tsa_pid" 2>/dev/null'
for _ in $(seq 300); do
  [ -s "$work/tsa.out" ] && break
  sleep 0.1
done
tsa_port=$(head -n1 "$work/tsa.out")
[ -n "$tsa_port" ] || { cat "$work/tsa.err" >&2; echo "FAIL: the time-stamping service did not start" >&2; exit 1; }

release() {  # OUTPUT ARGS...: the release of 0.0.3 into OUTPUT, its messages in OUTPUT.log
  local output=$1
  shift
  PATH=$work/tools:$PATH bash "$repo/scripts/release-windows.sh" --key "$work/pki/release.key" \
    --base-url https://localhost/downloads --bin "$bin" --version 0.0.3 --output "$output" "$@" \
    >/dev/null 2>"$output.log"
}

verified() {  # FILE: osslsigncode verifies its SHA-256 signature against the test CA
  osslsigncode verify -CAfile "$work/pki/ca.pem" -TSA-CAfile "$work/pki/ca.pem" -in "$1" >"$1.verify" 2>&1 &&
    grep -q "^Signature verification: ok" "$1.verify" &&
    grep -Eq "^Message digest algorithm *: SHA256" "$1.verify"
}

flipped() {  # FILE COPY: COPY is FILE with the byte in its middle flipped
  python3 - "$1" "$2" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x01
open(sys.argv[2], "wb").write(data)
PY
}

program_of() {  # MSI FOLDER: extracts the MSI's files into FOLDER; prints zelvor-dealer.exe's path there
  rm -rf "$2"
  mkdir -p "$2"
  (cd "$2" && msiextract "$1" >/dev/null 2>&1) || return 0
  find "$2" -name zelvor-dealer.exe -print -quit
}

# --- A PKCS#12 file, the password from the environment, time-stamped.
release "$work/release" --pkcs12 "$work/pki/signer.p12" --password-env ZELVOR_TEST_CODE_SIGNING_PASSWORD \
  --timestamp "http://127.0.0.1:$tsa_port/" || fail "the signed release failed: $(cat "$work/release.log")"
msi=$work/release/$name.msi
grep -q "^release-windows: zelvor-dealer.exe, zelvor-release-check.exe and $name.msi are code-signed" \
  "$work/release.log" || fail "the release does not say it is signed: $(cat "$work/release.log")"
! grep -q UNSIGNED "$work/release.log" || fail "a signed release says it is unsigned"

program=$(program_of "$msi" "$work/extracted")
mkdir -p "$work/signed"
cp "$program" "$work/signed/zelvor-dealer.exe"
for file in "$msi" "$work/release/zelvor-release-check.exe" "$work/signed/zelvor-dealer.exe"; do
  verified "$file" || fail "$(basename "$file") does not verify: $(cat "$file.verify")"
  grep -q "^Timestamp Server Signature verification: ok" "$file.verify" ||
    fail "$(basename "$file") is not time-stamped: $(cat "$file.verify")"
done
# The MSI was built from the signed program, and its file table describes that file.
cmp -s "$work/signed/zelvor-dealer.exe" "$bin/zelvor-dealer.exe" && fail "the MSI holds the unsigned program"
tab=$'\t'
msiinfo export "$msi" File | tr -d '\r' |
  grep -qxF "ZelvorDealerExe${tab}Client${tab}zelvor-dealer.exe${tab}$(stat -c %s "$work/signed/zelvor-dealer.exe")${tab}0.0.1.0${tab}0${tab}512${tab}1" ||
  fail "the MSI's file table does not describe the signed program: $(msiinfo export "$msi" File)"
python3 - "$work/release/$name.zip" "$msi" <<'PY' || fail "the zip does not hold the signed MSI alone"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.namelist() == [sys.argv[2].rsplit("/", 1)[1]], archive.namelist()
    assert archive.read(archive.namelist()[0]) == open(sys.argv[2], "rb").read()
PY
minisign -V -q -p "$work/pki/release.pub" -m "$work/release/$name.zip" || fail "minisign does not verify the zip"
# The loader is its maker's, packaged unchanged.
cmp -s "$(find "$work/extracted" -name WebView2Loader.dll -print -quit)" "$bin/WebView2Loader.dll" ||
  fail "the loader was changed"

# One flipped byte. In the middle of the MSI it lands in the cabinet that
# holds the program: the byte is the program's, and the MSI's signature covers it.
mkdir -p "$work/flipped"
flipped "$work/signed/zelvor-dealer.exe" "$work/flipped/zelvor-dealer.exe"
flipped "$work/release/zelvor-release-check.exe" "$work/flipped/zelvor-release-check.exe"
flipped "$msi" "$work/flipped/$name.msi"
for file in "$work/flipped"/*; do
  ! verified "$file" || fail "$(basename "$file") with a flipped byte verifies"
done
damaged=$(program_of "$work/flipped/$name.msi" "$work/flipped-extracted")
[ -z "$damaged" ] || ! cmp -s "$damaged" "$work/signed/zelvor-dealer.exe" ||
  fail "the byte flipped in the MSI was not the program's"

# Every command line osslsigncode was given: SHA-256, the password by file, never in the clear.
calls=$work/osslsigncode-calls
[ "$(grep -c '^sign ' "$calls")" -eq 3 ] || fail "not three signatures: $(cat "$calls")"
grep '^sign ' "$calls" | grep -v -- ' -h sha256 ' | grep . >/dev/null && fail "a signature without SHA-256: $(cat "$calls")"
grep '^sign ' "$calls" | grep -v -- ' -readpass ' | grep . >/dev/null && fail "a password not read from a file: $(cat "$calls")"
grep -E -- '(^| )-pass ' "$calls" >/dev/null && fail "a password on the command line: $(cat "$calls")"
grep -F -- "$ZELVOR_TEST_CODE_SIGNING_PASSWORD" "$calls" >/dev/null && fail "the password on a command line"
grep -rlF -- "$ZELVOR_TEST_CODE_SIGNING_PASSWORD" "$work/release" "$work/release.log" >/dev/null &&
  fail "the password was written out"

# A wrong password: the release fails and writes no release description.
ZELVOR_TEST_CODE_SIGNING_PASSWORD=wrong release "$work/wrong" --pkcs12 "$work/pki/signer.p12" \
  --password-env ZELVOR_TEST_CODE_SIGNING_PASSWORD && fail "a wrong password made a release"
[ ! -e "$work/wrong/release.json" ] || fail "a failed signature left a release description"
grep -q "^release-windows: signing zelvor-dealer.exe failed" "$work/wrong.log" ||
  fail "a wrong password: $(cat "$work/wrong.log")"

# --- The key on a PKCS#11 token (SoftHSM), the PIN from a file.
export SOFTHSM2_CONF=$work/token/softhsm2.conf
mkdir -p "$work/token/objects"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/token/objects" \
  >"$SOFTHSM2_CONF"
printf '%s\n' 246810 >"$work/token/pin.txt"
softhsm2-util --init-token --free --label zelvor-code --so-pin 13579135 --pin 246810 >"$work/token/init.log"
openssl pkcs8 -topk8 -nocrypt -in "$work/pki/signer.key" -out "$work/token/signer.p8"
softhsm2-util --import "$work/token/signer.p8" --token zelvor-code --label code-signing --id 01 --pin 246810 \
  >"$work/token/import.log"
rm "$work/token/signer.p8"
release "$work/release-token" --pkcs11-module /usr/lib/softhsm/libsofthsm2.so \
  --pkcs11-key 'pkcs11:token=zelvor-code;object=code-signing;type=private' --certs "$work/pki/chain.pem" \
  --password-file "$work/token/pin.txt" || fail "the release from the token failed: $(cat "$work/release-token.log")"
token_program=$(program_of "$work/release-token/$name.msi" "$work/extracted-token")
for file in "$work/release-token/$name.msi" "$work/release-token/zelvor-release-check.exe" "$token_program"; do
  [ -n "$file" ] && verified "$file" || fail "${file:-the program from the token} does not verify: $(cat "$file.verify")"
done

# --- Under Wine: the signed program's resources and Windows' own trust check.
start_own_wine_prefix "$work/prefix"
ZELVOR_RESOURCES_EXE=$work/signed/zelvor-dealer.exe wine "$system_tests" \
  --gtest_filter='ClientResources.IconGroup*:ClientResources.VersionRecord*' >"$work/resources.log" 2>&1 ||
  fail "the signed program's resources: $(tail -c 1500 "$work/resources.log")"
grep -q '^\[  PASSED  \] 2 tests' "$work/resources.log" || fail "the resource tests did not run: $(cat "$work/resources.log")"
# Wine's WinVerifyTrust checks the signature and the digest, but trusts any
# root: it says nothing about the CA, only about the file.
trust() { wine "$trust_probe" "$(winepath -w "$1")" 2>>"$wine_logs/trust-probe.log" | tr -d "\r"; }
for file in "$work/signed/zelvor-dealer.exe" "$msi"; do
  answer=$(trust "$file")
  echo "WinVerifyTrust on the signed $(basename "$file"): $answer"
  [ "$answer" = 'status 0x00000000 signer "ZELVOR, ZELVOR"' ] || fail "WinVerifyTrust on $(basename "$file"): $answer"
done
for file in "$work/flipped/zelvor-dealer.exe" "$bin/zelvor-dealer.exe"; do
  answer=$(trust "$file")
  echo "WinVerifyTrust on $file: $answer"
  [[ $answer == "status 0x800"* ]] || fail "WinVerifyTrust trusts $file: $answer"
done

echo "code-signed release: $failures failed"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Makes the Windows release from the programs of a windows-release build
# (scripts/package-windows.sh), with Authenticode signatures when a
# code-signing certificate is given:
#   bash scripts/release-windows.sh --key minisign.key --base-url https://dealer.zelvor.com/downloads \
#     [--bin DIR] [--version VERSION] [--notes TEXT] [--output DIR] [code signing]
# Code signing (SHA-256), either with a PKCS#12 file or with a key kept on a
# PKCS#11 token (a hardware token):
#   --pkcs12 FILE                                   the certificate, its chain and the key
#   --pkcs11-module MODULE.so --pkcs11-key URI --certs CHAIN.pem [--pkcs11-engine ENGINE]
#   --password-file FILE | --password-env NAME      the PKCS#12 password or the token's PIN
#   --timestamp URL                                 an RFC 3161 time-stamping service
# Writes into DIR (default build/windows/release):
#   zelvor-dealer-<version>-x64.msi          the installer, for deploying it directly
#   zelvor-dealer-<version>-x64.zip          the same MSI alone, at the archive's top level
#   zelvor-dealer-<version>-x64.zip.minisig  its minisign signature
#   release.json                             the release description in the per-platform form,
#                                            served at /soft/windows/x86_64/<running version>
#   zelvor-release-check.exe                 the release engineers' tool
# The programs are signed first, the MSI is built from the signed programs
# and signed, then the zip of the signed MSI is signed with minisign. The
# WebView2 loader comes signed by its maker and is packaged as it is.
# The --bin folder (default build/windows-release/bin) holds
# zelvor-dealer.exe, zelvor-release-check.exe and WebView2Loader.dll; the
# version defaults to that of the build tree above it. --pkcs11-engine names
# an OpenSSL engine other than the pkcs11 one that osslsigncode loads itself.
#
# Every secret is given by path or by the name of an environment variable,
# never on a command line, where every process of the machine could read it:
# osslsigncode reads the password from a file (for one from the environment,
# a pipe that only it reads). The minisign key is read only by minisign (which
# asks for its password, if it has one). A key, PKCS#12 file or password file
# that git tracks is refused: they are never committed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '2,/^# Writes/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}
die() {
  echo "release-windows: $*" >&2
  exit 1
}
key= base_url= bin= version= notes= output=$repo/build/windows/release
pkcs12= pkcs11_module= pkcs11_engine= pkcs11_key= certs= password_file= password_env= timestamp=
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case $1 in
    --key) key=$2 ;;
    --base-url) base_url=$2 ;;
    --bin) bin=$2 ;;
    --version) version=$2 ;;
    --notes) notes=$2 ;;
    --output) output=$2 ;;
    --pkcs12) pkcs12=$2 ;;
    --pkcs11-module) pkcs11_module=$2 ;;
    --pkcs11-engine) pkcs11_engine=$2 ;;
    --pkcs11-key) pkcs11_key=$2 ;;
    --certs) certs=$2 ;;
    --password-file) password_file=$2 ;;
    --password-env) password_env=$2 ;;
    --timestamp) timestamp=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[ -n "$key" ] && [ -n "$base_url" ] || usage

refuse_tracked() {  # FILE WHAT
  if git -C "$(dirname "$1")" ls-files --error-unmatch "$(basename "$1")" >/dev/null 2>&1; then
    die "$1 is tracked by git; $2 is never committed"
  fi
}
[ -f "$key" ] || die "no key file $key"
refuse_tracked "$key" "a signing key"
case $base_url in
  https://*) ;;
  *) die "the base URL must be https: $base_url" ;;
esac

# How osslsigncode finds the signing key; empty: no code signing.
signer=()
if [ -n "$pkcs12" ] && [ -n "$pkcs11_module$pkcs11_key" ]; then
  die "give either --pkcs12 or a PKCS#11 token, not both"
elif [ -n "$pkcs12" ]; then
  [ -f "$pkcs12" ] || die "no PKCS#12 file $pkcs12"
  refuse_tracked "$pkcs12" "a code-signing key"
  signer=(-pkcs12 "$pkcs12")
elif [ -n "$pkcs11_module$pkcs11_key$certs$pkcs11_engine" ]; then
  [ -n "$pkcs11_module" ] && [ -n "$pkcs11_key" ] && [ -n "$certs" ] ||
    die "a PKCS#11 token needs --pkcs11-module, --pkcs11-key and --certs"
  [ -f "$pkcs11_module" ] || die "no PKCS#11 module $pkcs11_module"
  [ -f "$certs" ] || die "no certificate file $certs"
  signer=(-pkcs11module "$pkcs11_module" -certs "$certs" -key "$pkcs11_key")
  [ -z "$pkcs11_engine" ] || signer=(-pkcs11engine "$pkcs11_engine" "${signer[@]}")
fi
if [ ${#signer[@]} -eq 0 ] && [ -n "$password_file$password_env$timestamp" ]; then
  die "a password or a time-stamping service without a certificate: give --pkcs12 or a PKCS#11 token"
fi
[ -z "$password_file" ] || [ -z "$password_env" ] || die "give either --password-file or --password-env"
if [ -n "$password_file" ]; then
  [ -f "$password_file" ] && [ -r "$password_file" ] || die "cannot read the password file $password_file"
  refuse_tracked "$password_file" "a password"
fi
if [ -n "$password_env" ]; then
  [[ $password_env =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || die "not a variable name: $password_env"
  [ -n "${!password_env:-}" ] || die "the environment variable $password_env is empty or not set"
fi
case $timestamp in
  '' | http://* | https://*) ;;
  *) die "the time-stamping service must be an http or https URL: $timestamp" ;;
esac
if [ ${#signer[@]} -gt 0 ] && ! command -v osslsigncode >/dev/null; then
  die "osslsigncode is missing: bash scripts/windows-deps.sh installs it"
fi

if [ -z "$bin" ]; then
  bin=$repo/build/windows-release/bin
  [ -d "$bin" ] || die "no $bin: run scripts/package-windows.sh or give --bin"
fi
for file in zelvor-dealer.exe zelvor-release-check.exe WebView2Loader.dll; do
  [ -f "$bin/$file" ] || die "no $bin/$file"
done
# The build tree above the programs, where there is one, tells the version
# and whether the programs trust anything a release must not.
if [ -f "$bin/../CMakeCache.txt" ]; then
  source "$repo/scripts/lib/release-tree.sh"
  refuse_test_tree "$bin/../CMakeCache.txt" release-windows
  [ -n "$version" ] || version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$bin/../CMakeCache.txt")
fi
[ -n "$version" ] || die "no build tree above $bin to take the version from: give --version"
name=zelvor-dealer-$version-x64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/programs"

# IN OUT [OPTION...]: OUT is IN with an Authenticode signature. The
# description is the program name Windows shows in its prompts (osslsigncode
# writes it as ASCII); -comm: the purpose of a company's certificate, not an
# individual's.
sign() {
  local in=$1 out=$2 password=() timestamp_option=()
  shift 2
  [ -z "$password_file" ] || password=(-readpass "$password_file")
  [ -z "$password_env" ] || password=(-readpass /dev/fd/3)
  [ -z "$timestamp" ] || timestamp_option=(-ts "$timestamp")
  osslsigncode sign "${signer[@]}" "${password[@]}" -h sha256 -comm -n "ZELVOR dealer desktop client" \
    "${timestamp_option[@]}" "$@" -in "$in" -out "$out" >"$work/osslsigncode.log" 2>&1 \
    3< <([ -z "$password_env" ] || printf '%s' "${!password_env}") ||
    { cat "$work/osslsigncode.log" >&2; die "signing $(basename "$in") failed"; }
}

cp "$bin/WebView2Loader.dll" "$work/programs/"
if [ ${#signer[@]} -gt 0 ]; then
  sign "$bin/zelvor-dealer.exe" "$work/programs/zelvor-dealer.exe"
  sign "$bin/zelvor-release-check.exe" "$work/programs/zelvor-release-check.exe"
else
  cp "$bin/zelvor-dealer.exe" "$bin/zelvor-release-check.exe" "$work/programs/"
fi
bash "$repo/packaging/windows/make-msi.sh" "$work/programs" "$version" "$work/$name.msi"
if [ ${#signer[@]} -gt 0 ]; then
  # The extended signature also covers the database's metadata (stream times, class id).
  sign "$work/$name.msi" "$work/signed.msi" -add-msi-dse
  mv "$work/signed.msi" "$work/$name.msi"
fi

mkdir -p "$output"
rm -f "$output/$name.msi" "$output/$name.zip" "$output/$name.zip.minisig" "$output/release.json" \
  "$output/zelvor-release-check.exe"
mv "$work/$name.msi" "$work/programs/zelvor-release-check.exe" "$output/"
# The client runs the first .msi of the archive's top level; the MSI is the only entry.
python3 - "$output/$name.msi" "$output/$name.zip" "$name.msi" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.write(sys.argv[1], sys.argv[3])
PY
minisign -S -s "$key" -m "$output/$name.zip" -x "$output/$name.zip.minisig" \
  -t "$name.zip windows-x86_64" >&2
python3 - "$output" "$name" "$version" "$base_url" "$notes" <<'PY'
import base64, datetime, json, sys
output, name, version, base_url, notes = sys.argv[1:]
signature = base64.b64encode(open(f"{output}/{name}.zip.minisig", "rb").read()).decode()
release = {
    "version": version,
    "notes": notes or None,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat().replace("+00:00", "Z"),
    "platforms": {
        "windows-x86_64": {
            "url": f"{base_url.rstrip('/')}/{name}.zip",
            "signature": signature,
            "with_elevated_task": False,
        }
    },
}
with open(f"{output}/release.json", "w", encoding="utf-8") as out:
    json.dump(release, out, ensure_ascii=False, indent=2)
    out.write("\n")
PY
ls -l "$output/$name.msi" "$output/$name.zip" "$output/$name.zip.minisig" "$output/release.json" \
  "$output/zelvor-release-check.exe" >&2
if [ ${#signer[@]} -gt 0 ]; then
  echo "release-windows: zelvor-dealer.exe, zelvor-release-check.exe and $name.msi are code-signed" \
    "(Authenticode, SHA-256${timestamp:+, time-stamped by $timestamp})" >&2
else
  echo "release-windows: UNSIGNED release: no code-signing certificate was given, so zelvor-dealer.exe," \
    "zelvor-release-check.exe and $name.msi carry no Authenticode signature; Windows will name no" \
    "publisher and warn every user (the zip is signed with minisign for the updater all the same)" >&2
fi
echo "$output/release.json"

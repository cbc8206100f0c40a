#!/usr/bin/env bash
# Makes the signed Windows release from an installer of scripts/package-windows.sh:
#   bash scripts/release-windows.sh --key minisign.key --base-url https://dealer.zelvor.com/downloads \
#     [--msi build/windows/package/zelvor-dealer-<version>-x64.msi] [--notes TEXT] [--output DIR]
# Writes into DIR (default build/windows/release):
#   zelvor-dealer-<version>-x64.zip          the MSI alone, at the archive's top level
#   zelvor-dealer-<version>-x64.zip.minisig  its minisign signature
#   release.json                             the release description in the per-platform form,
#                                            served at /soft/windows/x86_64/<running version>
# The secret key is given by path and read only by minisign (which asks for
# its password, if it has one); it must never be committed, and a key that
# git tracks is refused. The version is the MSI's own ProductVersion.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '2,4p' "$0" | sed 's/^# //' >&2
  exit 2
}
key= base_url= msi= notes= output=$repo/build/windows/release
while [ $# -gt 0 ]; do
  case $1 in
    --key) key=${2:-}; shift 2 || usage ;;
    --base-url) base_url=${2:-}; shift 2 || usage ;;
    --msi) msi=${2:-}; shift 2 || usage ;;
    --notes) notes=${2:-}; shift 2 || usage ;;
    --output) output=${2:-}; shift 2 || usage ;;
    *) usage ;;
  esac
done
[ -n "$key" ] && [ -n "$base_url" ] || usage
[ -f "$key" ] || { echo "release-windows: no key file $key" >&2; exit 1; }
if git -C "$(dirname "$key")" ls-files --error-unmatch "$(basename "$key")" >/dev/null 2>&1; then
  echo "release-windows: $key is tracked by git; a signing key is never committed" >&2
  exit 1
fi
case $base_url in
  https://*) ;;
  *) echo "release-windows: the base URL must be https: $base_url" >&2; exit 1 ;;
esac
if [ -z "$msi" ]; then
  msi=$(ls -t "$repo"/build/windows/package/zelvor-dealer-*-x64.msi 2>/dev/null | head -n1)
  [ -n "$msi" ] || { echo "release-windows: no MSI: run scripts/package-windows.sh or give --msi" >&2; exit 1; }
fi

version=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
[ -n "$version" ] || { echo "release-windows: $msi has no ProductVersion" >&2; exit 1; }
name=zelvor-dealer-$version-x64
mkdir -p "$output"
rm -f "$output/$name.zip" "$output/$name.zip.minisig" "$output/release.json"
# The client runs the first .msi of the archive's top level; the MSI is the only entry.
python3 - "$msi" "$output/$name.zip" "$name.msi" <<'PY'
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
ls -l "$output/$name.zip" "$output/$name.zip.minisig" "$output/release.json" >&2
echo "$output/release.json"

#!/usr/bin/env bash
# What Windows would show of the MSI, read back with msitools: the product
# name, version, upgrade code, per-machine scope, the CJK folder and shortcut
# names (through the database's codepage, as Windows Installer reads them) and
# the files.
#   msi_contents_test.sh BIN_DIR WORK_DIR
set -euo pipefail
bin=$1 work=$2
repo=$(cd "$(dirname "$0")/../../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
msi=$work/zelvor-dealer-0.0.7-x64.msi
bash "$repo/packaging/windows/make-msi.sh" "$bin" 0.0.7 "$msi"

failures=0
expect_row() {  # TABLE ROW: the exported table holds the tab-separated row exactly
  if ! msiinfo export "$msi" "$1" | tr -d '\r' | grep -xF -- "$2" >/dev/null; then
    echo "FAIL: $1 has no row '$2':" >&2
    msiinfo export "$msi" "$1" >&2
    failures=$((failures + 1))
  fi
}
tab=$'\t'
expect_row _ForceCodepage "936${tab}_ForceCodepage"
expect_row Property "ProductName${tab}ZELVOR经销商端"
expect_row Property "ProductVersion${tab}0.0.7"
expect_row Property "UpgradeCode${tab}{DAE2B5C0-518F-4D97-8B88-D4B601065FA9}"
expect_row Property "ALLUSERS${tab}1"
expect_row Property "ARPPRODUCTICON${tab}zelvor.ico"
expect_row Directory "INSTALLFOLDER${tab}ProgramFiles64Folder${tab}ZELVOR经销商端"
expect_row Shortcut "StartMenuShortcut${tab}ProgramMenuFolder${tab}ZELVOR经销商端${tab}Client${tab}[#ZelvorDealerExe]${tab}${tab}${tab}${tab}zelvor.ico${tab}${tab}${tab}INSTALLFOLDER${tab}${tab}${tab}${tab}"
# Both files are versioned (the build's 0.0.1, language neutral; the loader's
# own), as the Windows Installer's file-version rules need, so neither is hashed.
expect_row File "ZelvorDealerExe${tab}Client${tab}zelvor-dealer.exe${tab}$(stat -c %s "$bin/zelvor-dealer.exe")${tab}0.0.1.0${tab}0${tab}512${tab}1"
if ! msiinfo export "$msi" File | tr -d '\r' |
  grep -xE "WebView2LoaderDll${tab}Client${tab}WebView2Loader.dll${tab}$(stat -c %s "$bin/WebView2Loader.dll")${tab}[0-9]+(\.[0-9]+){3}${tab}[0-9]+${tab}512${tab}2" >/dev/null; then
  echo "FAIL: the loader's File row has no version: $(msiinfo export "$msi" File | grep WebView2LoaderDll)" >&2
  failures=$((failures + 1))
fi
if [ "$(msiinfo export "$msi" MsiFileHash | tail -n +4)" != "" ]; then
  echo "FAIL: versioned files are hashed: $(msiinfo export "$msi" MsiFileHash)" >&2
  failures=$((failures + 1))
fi
# A newer version replaces this one; an older one refuses to install over it.
expect_row Upgrade "{DAE2B5C0-518F-4D97-8B88-D4B601065FA9}${tab}${tab}0.0.7${tab}${tab}1${tab}${tab}WIX_UPGRADE_DETECTED"
expect_row Upgrade "{DAE2B5C0-518F-4D97-8B88-D4B601065FA9}${tab}0.0.7${tab}${tab}${tab}2${tab}${tab}WIX_DOWNGRADE_DETECTED"
expect_row Property "ProductLanguage${tab}2052"
if ! msiinfo suminfo "$msi" | grep -x 'Template: x64;2052' >/dev/null; then
  echo "FAIL: the summary's template is not x64;2052: $(msiinfo suminfo "$msi" | grep Template)" >&2
  failures=$((failures + 1))
fi
if ! msiinfo export "$msi" InstallExecuteSequence | grep '^RemoveExistingProducts' >/dev/null; then
  echo "FAIL: no RemoveExistingProducts in InstallExecuteSequence" >&2
  failures=$((failures + 1))
fi
# The files themselves, from the embedded cabinet.
mkdir -p "$work/extracted"
(cd "$work/extracted" && msiextract "$msi" >/dev/null)
for file in zelvor-dealer.exe WebView2Loader.dll; do
  found=$(find "$work/extracted" -name "$file" -print -quit)
  if [ -z "$found" ] || ! cmp -s "$found" "$bin/$file"; then
    echo "FAIL: $file is not in the package as built" >&2
    failures=$((failures + 1))
  fi
done
# Every build is a new product: a second package of the same version has another product code.
bash "$repo/packaging/windows/make-msi.sh" "$bin" 0.0.7 "$work/again.msi"
code() { msiinfo export "$1" Property | sed -n 's/^ProductCode\t//p' | tr -d '\r'; }
if [ "$(code "$msi")" = "$(code "$work/again.msi")" ]; then
  echo "FAIL: two builds share the product code $(code "$msi")" >&2
  failures=$((failures + 1))
fi
# Versions Windows Installer cannot hold are refused.
for bad in 256.0.0 1.2 1.0.0-rc.1; do
  if bash "$repo/packaging/windows/make-msi.sh" "$bin" "$bad" "$work/bad.msi" 2>/dev/null; then
    echo "FAIL: version $bad was packaged" >&2
    failures=$((failures + 1))
  fi
done

echo "msi contents: $failures failed"
[ "$failures" -eq 0 ]

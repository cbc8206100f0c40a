#!/usr/bin/env bash
# Writes the client's Windows installer from a folder holding zelvor-dealer.exe
# and WebView2Loader.dll:
#   bash packaging/windows/make-msi.sh BIN_DIR VERSION OUTPUT.msi
# wixl (msitools) builds it from zelvor-dealer.wxs; Debian 12's wixl cannot
# write CJK names (it crashes on a UTF-8 database, which Windows Installer
# refuses anyway, and with codepage 936 it writes short CJK names as empty
# and crashes on the product name). So the source names everything Windows
# shows with an ASCII placeholder, and msitools' own msibuild then sets the
# database's codepage to 936 (GBK, which every Windows has) and writes the
# names by SQL: libmsi converts them from UTF-8 to that codepage, as Windows
# Installer reads them. This keeps packaging on Linux tools alone, without
# Wine.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 BIN_DIR VERSION OUTPUT.msi" >&2
  exit 2
fi
bin_dir=$1 version=$2 output=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)

# The product name of the application definition (src/app_definition.cpp).
product_name='ZELVOR经销商端'
placeholder=ProductNamePlaceholder

# Windows Installer's ProductVersion: major and minor up to 255, build up to 65535.
if ! [[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || ((BASH_REMATCH[1] > 255 || BASH_REMATCH[2] > 255 ||
  BASH_REMATCH[3] > 65535)); then
  echo "make-msi: version $version is not a Windows Installer version (0-255.0-255.0-65535)" >&2
  exit 1
fi
for file in zelvor-dealer.exe WebView2Loader.dll; do
  [ -f "$bin_dir/$file" ] || { echo "make-msi: no $bin_dir/$file" >&2; exit 1; }
done

output=$(realpath -m "$output")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl takes source files by paths relative to where it runs.
mkdir "$work/files"
cp "$bin_dir/zelvor-dealer.exe" "$bin_dir/WebView2Loader.dll" "$repo/icons/icon.ico" "$work/files/"
(cd "$work" && wixl -a x64 -D Version="$version" -D BinDir=files -D IconFile=files/icon.ico \
  -o package.msi "$here/zelvor-dealer.wxs")
printf '\r\n\r\n936\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
msibuild "$work/package.msi" -i "$work/_ForceCodepage.idt"
msibuild "$work/package.msi" \
  -q "UPDATE Directory SET DefaultDir = '$product_name' WHERE Directory = 'INSTALLFOLDER'" \
  -q "UPDATE Shortcut SET Name = '$product_name' WHERE Shortcut = 'StartMenuShortcut'" \
  -q "UPDATE Property SET Value = '$product_name' WHERE Property = 'ProductName'"
# wixl writes every file as unversioned (an empty Version and a hash). The
# Windows Installer decides by the file version whether an upgrade replaces
# an installed program, and keeps hashes for unversioned files only.
for row in ZelvorDealerExe:zelvor-dealer.exe WebView2LoaderDll:WebView2Loader.dll; do
  version_info=$(python3 "$here/pe_file_version.py" "$work/files/${row#*:}")
  [ -n "$version_info" ] || continue
  read -r file_version language <<<"$version_info"
  msibuild "$work/package.msi" \
    -q "UPDATE File SET Version = '$file_version', Language = '$language' WHERE File = '${row%%:*}'" \
    -q "DELETE FROM MsiFileHash WHERE File_ = '${row%%:*}'"
done
# The product's language (2052, Chinese (Simplified), the wxs's) among the
# package's languages; wixl writes 1033 there whatever the source says. The
# subject and author stay as the wxs gives them.
msibuild "$work/package.msi" -s "ZELVOR dealer desktop client" ZELVOR "x64;2052"

# No placeholder may be left where Windows would show it. Exporting a table
# with streams (Icon, Binary) writes them into the current folder: $work.
for table in $(msiinfo tables "$work/package.msi"); do
  if (cd "$work" && msiinfo export package.msi "$table" 2>/dev/null) | grep "$placeholder" >/dev/null; then
    echo "make-msi: the $table table still holds $placeholder" >&2
    exit 1
  fi
done
if msiinfo suminfo "$work/package.msi" | grep "$placeholder" >/dev/null; then
  echo "make-msi: the summary information still holds $placeholder" >&2
  exit 1
fi
mkdir -p "$(dirname "$output")"
mv "$work/package.msi" "$output"

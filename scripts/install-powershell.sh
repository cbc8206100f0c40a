#!/usr/bin/env bash
# Installs PowerShell 7 as a .NET tool from NuGet into a folder of the build
# (default: build/tools/powershell) and prints the path of its pwsh as the
# last line. The updater's tests run the handover's PowerShell command text
# with it: it runs on Linux and parses as Windows PowerShell does. Does
# nothing when that version is already there; two runs at once wait for each
# other.
#   pwsh=$(bash scripts/install-powershell.sh | tail -n1)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=${1:-$repo/build/tools/powershell}
# 7.6 runs on .NET 10, the machine's runtime; a later one may want a newer .NET.
version=7.6.9

command -v dotnet >/dev/null || { echo "install-powershell: dotnet is needed" >&2; exit 1; }
mkdir -p "$folder"
exec 9>"$folder.lock"
flock 9
if [ ! -x "$folder/pwsh" ] || [ "$(cat "$folder/.version" 2>/dev/null)" != "$version" ]; then
  rm -rf "$folder"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet tool install PowerShell --version "$version" --tool-path "$folder" >&2
  echo "$version" >"$folder/.version"
fi
echo "$folder/pwsh"

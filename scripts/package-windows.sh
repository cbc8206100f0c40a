#!/usr/bin/env bash
# Builds the windows-release preset and writes its installer,
# build/windows/package/zelvor-dealer-<version>-x64.msi (per-machine, into
# "ZELVOR经销商端" under Program Files; packaging/windows/). Cache options go
# to the release configuration, e.g. the release key and a version:
#   bash scripts/package-windows.sh -DZELVOR_UPDATE_PUBKEY="$(base64 -w0 minisign.pub)" -DZELVOR_VERSION=1.2.0
# A tree that trusts a test or demo CA, or a demo update key, is refused.
# ZELVOR_BUILD_JOBS sets the build's parallelism (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

ZELVOR_WINDOWS_PREFIX=$(bash scripts/windows-deps.sh | tail -n1)
export ZELVOR_WINDOWS_PREFIX

cmake --preset windows-release "$@"
cache=build/windows-release/CMakeCache.txt
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
# The installed client keeps these for good: a test CA would be trusted for
# the portal and the updates, a demo key would accept the demo's packages.
if [ -n "$(cached ZELVOR_EXTRA_CA_FILE)" ]; then
  echo "package-windows: this tree trusts an extra CA (ZELVOR_EXTRA_CA_FILE=$(cached ZELVOR_EXTRA_CA_FILE));" \
    "test and demo builds are not packaged: configure with -DZELVOR_EXTRA_CA_FILE=" >&2
  exit 1
fi
if [ -n "$(cached ZELVOR_UPDATE_PUBKEY_FILE)" ]; then
  echo "package-windows: this tree trusts a demo update key (ZELVOR_UPDATE_PUBKEY_FILE=$(cached ZELVOR_UPDATE_PUBKEY_FILE));" \
    "demo builds are not packaged: configure with -DZELVOR_UPDATE_PUBKEY_FILE=" >&2
  exit 1
fi
cmake --build --preset windows-release -j"${ZELVOR_BUILD_JOBS:-$(nproc)}" --target zelvor-dealer zelvor-release-check \
  zelvor_webview2_loader

# The key decides which updates the installed client accepts; the README's
# development key (FA6BA347C3C8D75E) verifies none.
cached ZELVOR_UPDATE_PUBKEY | base64 -d | sed -n '1s/^untrusted comment: /update key: /p' >&2

version=$(cached CMAKE_PROJECT_VERSION)
msi=build/windows/package/zelvor-dealer-$version-x64.msi
bash packaging/windows/make-msi.sh build/windows-release/bin "$version" "$msi"
echo "$msi"

#!/usr/bin/env bash
# Builds the windows-release preset and writes its installer,
# build/windows/package/zelvor-dealer-<version>-x64.msi (per-machine, into
# "ZELVOR经销商端" under Program Files; packaging/windows/), unsigned, for
# trying it out; scripts/release-windows.sh makes the release, code-signed,
# from the same build (docs/releasing.md). Cache options go to the release
# configuration, e.g. the release key and a version:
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
source scripts/lib/release-tree.sh
refuse_test_tree "$cache" package-windows
cmake --build --preset windows-release -j"${ZELVOR_BUILD_JOBS:-$(nproc)}" --target zelvor-dealer zelvor-release-check \
  zelvor_webview2_loader

# The key decides which updates the installed client accepts; the README's
# development key (FA6BA347C3C8D75E) verifies none.
cached ZELVOR_UPDATE_PUBKEY | base64 -d | sed -n '1s/^untrusted comment: /update key: /p' >&2

version=$(cached CMAKE_PROJECT_VERSION)
msi=build/windows/package/zelvor-dealer-$version-x64.msi
bash packaging/windows/make-msi.sh build/windows-release/bin "$version" "$msi"
echo "$msi"

#!/usr/bin/env bash
# Sets up and builds the Windows x64 client on a Debian 12 machine, as root:
# the mingw-w64 toolchain, the libraries cross-built from Debian's own sources
# and the WebView2 SDK (scripts/windows-deps.sh, cached outside the checkout),
# then the `windows` preset. Writes build/windows/bin/zelvor-dealer.exe,
# zelvor-release-check.exe and WebView2Loader.dll. Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

ZELVOR_WINDOWS_PREFIX=$(bash scripts/windows-deps.sh | tail -n1)
export ZELVOR_WINDOWS_PREFIX

cmake --preset windows "$@"
cmake --build --preset windows -j"$(nproc)" --target zelvor-dealer zelvor-release-check zelvor_webview2_loader
ls -l build/windows/bin/zelvor-dealer.exe build/windows/bin/zelvor-release-check.exe build/windows/bin/WebView2Loader.dll

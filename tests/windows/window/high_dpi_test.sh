#!/usr/bin/env bash
# The window's rectangles at 144 dpi: a Wine prefix of its own whose
# HKCU\Control Panel\Desktop LogPixels is 144 (the shared prefix stays at 96),
# with the geometry test of windows_window_tests run in it.
# Usage: high_dpi_test.sh TESTS_EXE PREFIX_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_test_lib.sh"
tests=$1
export WINEPREFIX=$2
mkdir -p "$WINEPREFIX"
wineserver -p >"$WINEPREFIX/../wine-dpi144-server.log" 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >"$WINEPREFIX/../wine-dpi144-boot.log" 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
# Programs started from here on read the new DPI.
ZELVOR_TEST_DPI=144 wine "$tests" --gtest_filter='WindowGeometry.*' >"$WINEPREFIX/../wine-dpi144-test.log" 2>&1 ||
  { cat "$WINEPREFIX/../wine-dpi144-test.log"; fail "the geometry test failed at 144 dpi"; }
cat "$WINEPREFIX/../wine-dpi144-test.log"

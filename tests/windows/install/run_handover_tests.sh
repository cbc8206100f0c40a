#!/usr/bin/env bash
# Runs windows_install_tests.exe in a Wine prefix of its own (it replaces
# PowerShell and schtasks in the system folder and installs the client),
# with an older and a newer MSI of the client made first.
#   run_handover_tests.sh BIN_DIR TESTS_EXE WORK_DIR [GTEST ARGS...]
set -euo pipefail
bin=$1 tests=$2 work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
bash "$repo/packaging/windows/make-msi.sh" "$bin" 0.0.1 "$work/older.msi"
bash "$repo/packaging/windows/make-msi.sh" "$bin" 0.0.2 "$work/newer.msi"
source "$here/own_wine_prefix.sh"
start_own_wine_prefix "$work/prefix"
# Wine runs its own schtasks for a program of that name in the system folder,
# whatever file is there; the tests' stand-in takes that place.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;schtasks.exe=n"
ZELVOR_TEST_OLDER_MSI=$(winepath -w "$work/older.msi")
ZELVOR_TEST_NEWER_MSI=$(winepath -w "$work/newer.msi")
export ZELVOR_TEST_OLDER_MSI ZELVOR_TEST_NEWER_MSI
status=0
wine "$tests" "$@" >"$work/tests.log" 2>&1 || status=$?
cat "$work/tests.log"
exit "$status"

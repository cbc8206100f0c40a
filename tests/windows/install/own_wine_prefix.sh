# Sourced by the install tests: a Wine prefix of the test's own, new each run,
# as the tests install programs into it and put stand-ins in its system
# folder. Its wineserver is started first and ended on exit; Wine's own output
# goes to files (its helpers inherit the streams and would hold CTest's pipes
# open).
#   start_own_wine_prefix FOLDER
start_own_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wine_logs=$WINEPREFIX.logs
  rm -rf "$wine_logs"
  mkdir -p "$wine_logs"
  wineserver -p >"$wine_logs/wineserver.log" 2>&1
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  wineboot -i >"$wine_logs/wineboot.log" 2>&1
  # wineboot returns before the prefix is written out; this waits for it.
  wine cmd /c exit >"$wine_logs/first-command.log" 2>&1
  drive_c=$WINEPREFIX/drive_c
}

# Sourced by the install tests: a Wine prefix of the test's own, new each run,
# as the tests install programs into it and put stand-ins in its system
# folder. Its wineserver is started first and ended on exit; Wine's own output
# goes to files (its helpers inherit the streams and would hold CTest's pipes
# open). Cleanups registered with on_exit run when the script ends.
#   start_own_wine_prefix FOLDER
# Every `wine` here starts its program once more when Wine itself failed to
# start it (run_in_wine.sh says when and why).
run_in_wine=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/run_in_wine.sh
wine() { bash "$run_in_wine" "$@"; }

exit_hooks=()
on_exit() { exit_hooks+=("$1"); }
run_exit_hooks() {  # the last registered first
  local i
  for ((i = ${#exit_hooks[@]} - 1; i >= 0; i--)); do eval "${exit_hooks[i]}" || true; done
}
trap run_exit_hooks EXIT

start_own_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wine_logs=$WINEPREFIX.logs
  rm -rf "$wine_logs"
  mkdir -p "$wine_logs"
  wineserver -p >"$wine_logs/wineserver.log" 2>&1
  on_exit 'wineserver -k >/dev/null 2>&1'
  wineboot -i >"$wine_logs/wineboot.log" 2>&1
  # wineboot returns before the prefix is written out; this waits for it.
  wine cmd /c exit >"$wine_logs/first-command.log" 2>&1
  drive_c=$WINEPREFIX/drive_c
}

# "DisplayVersion ProductCode" of every product registered as ZELVOR经销商端,
# from the uninstall keys (exported as UTF-16, which keeps the CJK name).
registered_products() {
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' export=$wine_logs/uninstall.reg
  wine reg export "$key" "$(winepath -w "$export")" /y >>"$wine_logs/reg.log" 2>&1
  iconv -f UTF-16LE -t UTF-8 "$export" | tr -d '\r' | awk '
    /^\[/ { code = $0; sub(/.*\\/, "", code); sub(/\]$/, "", code); name = ""; version = "" }
    /^"DisplayName"=/ { name = $0; sub(/^"DisplayName"="/, "", name); sub(/"$/, "", name) }
    /^"DisplayVersion"=/ { version = $0; sub(/^"DisplayVersion"="/, "", version); sub(/"$/, "", version) }
    /^$/ { if (name == "ZELVOR经销商端") print version, code; name = "" }
    END { if (name == "ZELVOR经销商端") print version, code }'
}

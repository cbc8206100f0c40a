#!/usr/bin/env bash
# run_in_wine.sh against a stand-in `wine` first on PATH: a second start only
# after Wine's own start failure, announced; the program's own failures and
# statuses pass through untouched.
#   run_in_wine_test.sh WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work/bin"

# The stand-in: each start is counted; $STAND_IN_PLAN lists what start 1, 2, ...
# does: "wine-fails" (Wine's line, status 1), "ok" (prints the arguments and
# the WINEDEBUG it got, status 0), "interleaved" (two lines on each stream,
# in turn), or a status of the program's own.
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
n=$(($(cat "$STAND_IN_COUNT" 2>/dev/null || echo 0) + 1))
echo "$n" >"$STAND_IN_COUNT"
read -r -a plan <<<"$STAND_IN_PLAN"
case "${plan[n - 1]}" in
  wine-fails) echo "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2; exit 1 ;;
  ok) echo "ran $* with $WINEDEBUG"; exit 0 ;;
  interleaved) for i in 1 2; do echo "err $i" >&2; echo "out $i"; done; exit 0 ;;
  *) echo "the program's own failure" >&2; exit "${plan[n - 1]}" ;;
esac
EOF
chmod +x "$work/bin/wine"

failures=0
# PLAN | status | starts | stdout | whether the second start is announced
cases=(
  "ok|0|1|ran prog.exe a b with -all,err+virtual|no"
  "wine-fails ok|0|2|ran prog.exe a b with -all,err+virtual|yes"
  "wine-fails wine-fails|1|2||yes"
  "1 ok|1|1||no"
  "7 ok|7|1||no"
)
for row in "${cases[@]}"; do
  IFS='|' read -r plan want_status want_starts want_out want_announced <<<"$row"
  rm -f "$work/count"
  status=0
  PATH="$work/bin:$PATH" STAND_IN_PLAN=$plan STAND_IN_COUNT=$work/count WINEDEBUG=-all \
    bash "$here/run_in_wine.sh" prog.exe a b >"$work/out" 2>"$work/err" || status=$?
  announced=no
  grep -q "^run_in_wine.sh: Wine could not start prog.exe" "$work/err" && announced=yes
  got="$status|$(cat "$work/count")|$(cat "$work/out")|$announced"
  if [ "$got" != "$want_status|$want_starts|$want_out|$want_announced" ]; then
    echo "FAIL: plan '$plan': got $got, stderr: $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
done
# Both streams sent to one file keep the program's order, after a retry too.
rm -f "$work/count"
PATH="$work/bin:$PATH" STAND_IN_PLAN="wine-fails interleaved" STAND_IN_COUNT=$work/count \
  bash "$here/run_in_wine.sh" prog.exe >"$work/both" 2>&1 || true
if [ "$(grep -v 'run_in_wine.sh: \|failed to map' "$work/both" | tr '\n' ' ')" != "err 1 out 1 err 2 out 2 " ]; then
  echo "FAIL: the streams lost their order: $(cat "$work/both")" >&2
  failures=$((failures + 1))
fi
# The program's own stderr still reaches the caller.
grep -q "the program's own failure" "$work/err" || { echo "FAIL: the program's stderr was lost" >&2; failures=$((failures + 1)); }

echo "run_in_wine: $failures failed"
[ "$failures" -eq 0 ]

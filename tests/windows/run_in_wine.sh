#!/usr/bin/env bash
# Runs a Windows program under Wine as `wine PROGRAM ARGS...` does, with the
# same streams and exit status, and starts it once more when Wine itself
# failed to start it.
#
# Now and then a new Wine process finds the fixed address of the shared user
# data page already taken (the kernel placed something there first) and ends
# with status 1 before the program's first instruction, with no output but
# Wine's own line on its "err" channel for "virtual":
#   err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018
# (seen once in 2,000 starts of a program that only prints a line, beside
# other builds). With WINEDEBUG=-all that line is hidden too, so this script
# shows that one channel. The program never ran, so a second start changes
# nothing it could see; the second start is announced on stderr. Any other
# failure is the program's own and is passed on as it is.
#   run_in_wine.sh PROGRAM [ARGS...]
set -uo pipefail

readonly signature='wine: failed to map the shared user data'
export WINEDEBUG="${WINEDEBUG:+$WINEDEBUG,}err+virtual"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log=$scratch/output
mkfifo "$scratch/pipe"

# Where the caller sends both streams to one file, they go through the copy
# together, so that the file keeps them in the order the program wrote them.
together=no
if [ "$(stat -L -c %d:%i "/proc/$$/fd/1" 2>/dev/null)" = "$(stat -L -c %d:%i "/proc/$$/fd/2" 2>/dev/null)" ]; then
  together=yes
fi

# One start; Wine's stderr reaches ours as it is written, and a copy is kept.
start() {
  tee "$log" <"$scratch/pipe" >&2 &
  local copier=$! status=0
  if [ "$together" = yes ]; then
    wine "$@" >"$scratch/pipe" 2>&1 || status=$?
  else
    wine "$@" 2>"$scratch/pipe" || status=$?
  fi
  if [ "$status" -eq 1 ]; then
    # Wine's helpers may hold the pipe open; the line, if any, was written
    # before the process ended.
    local _
    for _ in $(seq 50); do
      kill -0 "$copier" 2>/dev/null || break
      sleep 0.1
    done
  fi
  return "$status"
}

status=0
start "$@" || status=$?
if [ "$status" -eq 1 ] && grep -q "$signature" "$log"; then
  echo "run_in_wine.sh: Wine could not start $1 (its own failure above, before the program ran): starting it once more" >&2
  status=0
  start "$@" || status=$?
fi
exit "$status"

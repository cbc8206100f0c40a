# Sourced by the test scripts: gives them an X display for the window tests.
# Without DISPLAY it starts a private Xvfb, exports DISPLAY for it and records
# its pid in private_display_pid (the caller stops it on exit).
# -noreset: by default the server resets whenever its last client leaves, and
# a client connecting during that reset is refused; parallel tests hit the gap.
private_display_pid=""

start_private_display_if_needed() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local numberFile
  numberFile=$(mktemp)
  # -displayfd: the server picks a free display number and writes it once it
  # accepts connections, so there is nothing to poll for and no number to race.
  Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  private_display_pid=$!
  for _ in $(seq 1 300); do
    if [ -s "$numberFile" ] && grep -q '[0-9]' "$numberFile"; then break; fi
    sleep 0.1
  done
  if ! grep -q '[0-9]' "$numberFile"; then
    echo "Xvfb did not start within 30 s" >&2
    rm -f "$numberFile"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$numberFile")"
  rm -f "$numberFile"
}

stop_private_display() {
  if [ -n "$private_display_pid" ]; then kill "$private_display_pid" 2>/dev/null || true; fi
}

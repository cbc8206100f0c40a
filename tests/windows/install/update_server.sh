# Sourced by the install tests, after own_wine_prefix.sh: the updater tests'
# loopback HTTPS server (tests/updater/https_server.py) with a test CA made
# for the run, serving SERVED_FOLDER at https://localhost:$server_port/.
# Files are read when asked for, so a release naming the port can be written
# after the start. Sets $server_port and $server_ca (the CA's PEM).
#   start_update_server WORK_FOLDER SERVED_FOLDER
start_update_server() {
  local work=$1 served=$2
  mkdir -p "$work/ca" "$served"
  bash "$repo/tests/updater/make_test_ca.sh" "$work/ca" update >/dev/null
  server_ca=$work/ca/update-ca.pem
  rm -f "$work/server.in"
  mkfifo "$work/server.in"
  python3 "$repo/tests/updater/https_server.py" "$served" "$work/ca/update-server.pem" \
    "$work/ca/update-server.key" <"$work/server.in" >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  exec 8>"$work/server.in"  # the server ends when this closes
  # Wine's processes inherit fd 8 too, so the server is also ended by its pid.
  on_exit 'exec 8>&-; kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null'
  local _
  for _ in $(seq 300); do
    [ -s "$work/server.out" ] && break
    sleep 0.1
  done
  server_port=$(head -n1 "$work/server.out" | cut -d' ' -f1)
  if [ -z "$server_port" ]; then
    cat "$work/server.err" >&2
    echo "FAIL: the HTTPS server did not start" >&2
    exit 1
  fi
}

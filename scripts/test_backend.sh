# Sourced by the scripts that run the client against the local test back end
# (scripts/demo.sh, tests/program/signin_smoke.sh).

# start_test_backend BINARY PORT [ARGUMENT...]: starts the back end on
# 127.0.0.1:PORT in the background (its output goes where the call's output
# goes), sets BACKEND_PID, and returns once it answers (after 5 s at most).
start_test_backend() {
  local binary="$1" port="$2"
  shift 2
  "$binary" --port "$port" "$@" &
  BACKEND_PID=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
    sleep 0.05
  done
}

# write_test_settings FILE PORT: the client's settings for the back end on
# PORT (its OAuth client), online.
write_test_settings() {
  cat > "$1" <<INI
[server]
base_url=http://127.0.0.1:$2
client_id=16
client_secret=tillvoroDemoClientSecret0123456789abcdef

[network]
connectivity=online
INI
}

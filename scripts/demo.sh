#!/usr/bin/env bash
# Installs what is missing, builds, starts the local test back end on loopback
# and runs the client against it. Sign in as "demo" with the password "demo1234".
# To use a real back end instead, write its address and OAuth client into the
# settings file (see README) and run build/src/tillvoro-desk directly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only what the demo runs: the client and the test back end (not the test
# suites and benchmarks, which scripts/test.sh builds).
scripts/build.sh --target tillvoro-desk tillvoro-test-backend
PORT="${TILLVORO_DEMO_PORT:-8765}"
STATE="${XDG_STATE_HOME:-$HOME/.local/state}/tillvoro-demo"
mkdir -p "$STATE"
export TILLVORO_SETTINGS="$STATE/settings.ini"
cat > "$TILLVORO_SETTINGS" <<INI
[server]
base_url=http://127.0.0.1:$PORT
client_id=16
client_secret=tillvoroDemoClientSecret0123456789abcdef

[network]
connectivity=online
INI
build/tests/backend/tillvoro-test-backend --port "$PORT" &
BACKEND=$!
trap 'kill $BACKEND 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break
  sleep 0.1
done
build/src/tillvoro-desk "$@"

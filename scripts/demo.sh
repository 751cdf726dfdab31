#!/usr/bin/env bash
# Installs what is missing, builds, starts the local test back end on loopback
# and runs the client against it. Sign in as "demo" with the password "demo1234".
# To use a real back end instead, write its address and OAuth client into the
# settings file (see README) and run build/src/tillvoro-desk directly.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/test_backend.sh
scripts/deps.sh
# Only what the demo runs: the client and the test back end (not the test
# suites and benchmarks, which scripts/test.sh builds). A first build is made
# as CI's is, without debug info and with the test back end at -O1: the
# window opens sooner, and scripts/test.sh goes on in the same folder.
if [ ! -f build/CMakeCache.txt ]; then
  export TILLVORO_DEBUG_INFO="${TILLVORO_DEBUG_INFO:-OFF}" TILLVORO_QUICK_TEST_BUILD="${TILLVORO_QUICK_TEST_BUILD:-ON}"
fi
scripts/build.sh --target tillvoro-desk tillvoro-test-backend
PORT="${TILLVORO_DEMO_PORT:-8765}"
STATE="${XDG_STATE_HOME:-$HOME/.local/state}/tillvoro-demo"
mkdir -p "$STATE"
export TILLVORO_SETTINGS="$STATE/settings.ini"
write_test_settings "$TILLVORO_SETTINGS" "$PORT"
BACKEND_PID=
trap 'kill $BACKEND_PID 2>/dev/null || true' EXIT
start_test_backend build/tests/backend/tillvoro-test-backend "$PORT"
build/src/tillvoro-desk "$@"

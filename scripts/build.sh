#!/usr/bin/env bash
# Configures and builds into ./build (Ninja, warnings on). TILLVORO_DEBUG_INFO=OFF
# leaves out the debug info, TILLVORO_QUICK_TEST_BUILD=ON compiles the test
# code at -O1 (the CI build does both). Unset, a build folder keeps what it
# was made with (a new one: debug info on, test code at -O2), so a test run
# after the demo's build does not compile everything again.
set -euo pipefail
cd "$(dirname "$0")/.."
options=()
[ -z "${TILLVORO_DEBUG_INFO:-}" ] || options+=(-DTILLVORO_DEBUG_INFO="$TILLVORO_DEBUG_INFO")
[ -z "${TILLVORO_QUICK_TEST_BUILD:-}" ] || options+=(-DTILLVORO_QUICK_TEST_BUILD="$TILLVORO_QUICK_TEST_BUILD")
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build build "$@"

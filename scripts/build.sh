#!/usr/bin/env bash
# Configures and builds into ./build (Ninja, warnings on). TILLVORO_DEBUG_INFO=OFF
# leaves out the debug info, TILLVORO_QUICK_TEST_BUILD=ON compiles the test
# code at -O1 (the CI build does both).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTILLVORO_DEBUG_INFO="${TILLVORO_DEBUG_INFO:-ON}" \
  -DTILLVORO_QUICK_TEST_BUILD="${TILLVORO_QUICK_TEST_BUILD:-OFF}" >/dev/null
cmake --build build "$@"

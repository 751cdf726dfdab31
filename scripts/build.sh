#!/usr/bin/env bash
# Configures and builds into ./build (Ninja, warnings on). TILLVORO_DEBUG_INFO=OFF
# leaves out the debug info (the CI build does).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTILLVORO_DEBUG_INFO="${TILLVORO_DEBUG_INFO:-ON}" >/dev/null
cmake --build build "$@"

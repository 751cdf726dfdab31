#!/usr/bin/env bash
# Builds with the benchmark entries enabled and runs them (ctest label
# "bench"), one after another, printing their figures. Extra arguments go
# to ctest (e.g. -R catalogue_20000).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILLVORO_BENCH=ON >/dev/null
cmake --build build
cd build
XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}" ctest -L bench -V "$@" | sed -n 's/^[0-9]*: //p'

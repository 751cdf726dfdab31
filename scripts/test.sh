#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
cd build
# Most entries spend their time waiting on the loopback server and on
# timers, so four jobs per core keep the processors busy (on 2 cores: 3 min
# instead of 11 at one job per core; at three a core the two processors
# still stood idle a quarter of the time, 3 min 37 s; no entry failing in
# three runs at four and five a core).
ctest --output-on-failure -j"$(( $(nproc) * 4 ))" -LE bench "$@"

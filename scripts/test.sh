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
# timers, so three jobs per core keep the processors busy (on 2 cores: 4 min
# instead of 11 at one job per core, no entry failing in three runs).
ctest --output-on-failure -j"$(( $(nproc) * 3 ))" -LE bench "$@"

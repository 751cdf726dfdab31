#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# The tests' files (each test's database, settings and back end folder) in
# memory when the machine has room there: every SQLite transaction makes,
# syncs and removes a journal file, which on a disk kept the run waiting
# (on 2 cores: 209 s, 93 s of it system time; in memory 164 s, 57 s). A
# TMPDIR set by the caller is kept.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((2 * 1024 * 1024)) ]; then
  TMPDIR=$(mktemp -d /dev/shm/tillvoro-tests.XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
cd build
# Most entries spend their time waiting on the loopback server and on
# timers, so four jobs per core keep the processors busy (on 2 cores: 3 min
# instead of 11 at one job per core; at three a core the two processors
# still stood idle a quarter of the time, 3 min 37 s; no entry failing in
# three runs at four and five a core).
ctest --output-on-failure -j"$(( $(nproc) * 4 ))" -LE bench "$@"

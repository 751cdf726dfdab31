#!/usr/bin/env bash
# Builds with the benchmark entries enabled and runs them (ctest label
# "bench"), one after another, printing their figures, then the table of
# figures (each beside its baseline from the same run, and the ratio) and the
# growth table: each figure at 5,000, 20,000, 50,000 and 100,000 variations.
# Extra arguments go to ctest (e.g. -R catalogue_20000).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILLVORO_BENCH=ON >/dev/null
cmake --build build
cd build
out=$(mktemp)
trap 'rm -f "$out"' EXIT
XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}" ctest -L bench -V "$@" | sed -n 's/^[0-9]*: //p' | tee "$out" | grep -v '^@growth \|^@row '
# "@row <case>|<size>|<figure>|<baseline>|<ratio>" lines, one table row each.
if grep -q '^@row ' "$out"; then
  echo
  echo "== figures beside their baselines, same run =="
  printf "%-48s | %-8s | %-14s | %-44s | %s\n" "case" "size" "figure" "baseline" "ratio"
  sed -n 's/^@row //p' "$out" | awk -F'|' '{ printf "%-48s | %-8s | %-14s | %-44s | %s\n", $1, $2, $3, $4, $5 }'
fi
# "@growth <figure>|<size>|<cell>" lines, one table row per figure.
if grep -q '^@growth ' "$out"; then
  echo
  echo "== growth (variations; the sale save by sale lines in the file) =="
  sed -n 's/^@growth //p' "$out" | awk -F'|' '
    { if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } cell[$1, $2] = $3 }
    END {
      printf "%-52s | %-28s | %-28s | %-28s | %-28s\n", "figure", "5,000", "20,000", "50,000", "100,000"
      for (i = 1; i <= n; ++i) {
        f = order[i]
        printf "%-52s | %-28s | %-28s | %-28s | %-28s\n", f, cell[f, 5000], cell[f, 20000], cell[f, 50000], cell[f, 100000]
      }
    }'
fi

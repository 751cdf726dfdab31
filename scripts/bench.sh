#!/usr/bin/env bash
# Builds with the benchmark entries enabled and runs them (ctest label
# "bench"), one after another, printing their figures, then the table of
# figures (each beside its baseline from the same run, and the ratio), the
# targets among them in a fixed order, and the growth table: each figure at
# 5,000, 20,000, 50,000 and 100,000 variations (the sale save by sale lines).
# Extra arguments go to ctest (e.g. -R catalogue_20000).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILLVORO_BENCH=ON -DTILLVORO_QUICK_TEST_BUILD=OFF >/dev/null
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
# The targets, in this order, each with the size it is judged at ("*": every
# size measured): "<case>|<size>" (the case as its benchmark names it).
targets=(
  'in stock, page 50|50000' 'in stock, middle page|50000'
  'search "qz"|20000' 'search "ka"|20000' 'search "e"|20000'
  'deep page among other queries|*' 'deep page by name, among others|*'
  'sale save on a used file (size: sale lines)|*' 'sale save on a used file, beside a plain one (size: sale lines)|*'
  'sign-in, 5,000 customers, 350-1300 ms a page|20000' 'sign-in, 5,000 customers, 350-1300 ms a page|5000'
  'sign-in beside its requests alone, pages answered at once|*' 'sign-in beside its requests alone, 350-1300 ms a page|*'
  'sign-in beside its requests and the catalogue written bare, pages answered at once|*'
  'sign-in beside its requests and the catalogue written bare, 350-1300 ms a page|*'
  'catalogue pages, idle in all, 350-1300 ms a page|*' 'catalogue pages, longest idle, 350-1300 ms a page|*'
  'memory after the customers|20000' 'peak memory during the sign-in|20000'
  'peak memory during the sign-in, offscreen|20000' 'peak memory during the sign-in, offscreen|100000'
  'peak memory during the sign-in, real X window (Xvfb)|20000' 'peak memory during the sign-in, real X window (Xvfb)|100000'
  'mirror into an empty catalogue|*' 'mirror replacing a catalogue|*'
  'the derived tables, after the mirror (replacing)|*' 'first two pages before the derived tables|*'
  'key press right after the download, slowest|100000'
  'stock report|*' 'stock report decoded, warm|*' 'stock report decoded, new process|*' 'stock report, first in a new process|*'
  'back office first page: sales list|*' 'back office first page: shipments|*'
  'back office first page: purchases|*' 'back office first page: stock report (a long answer)|*'
)
if grep -q '^@row ' "$out"; then
  echo
  echo "== the targets, each beside its baseline from the same run =="
  printf "%-64s | %-8s | %-14s | %-44s | %s\n" "case" "size" "figure" "baseline" "ratio"
  for t in "${targets[@]}"; do
    name=${t%|*} size=${t##*|}
    found=$(sed -n 's/^@row //p' "$out" | awk -F'|' -v n="$name" -v s="$size" '$1 == n && (s == "*" || $2 == s)')
    if [ -z "$found" ]; then
      printf "%-64s | %-8s | %s\n" "$name" "$size" "not measured in this run"
    else
      echo "$found" | awk -F'|' '{ printf "%-64s | %-8s | %-14s | %-44s | %s\n", $1, $2, $3, $4, $5 }'
    fi
  done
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

#!/usr/bin/env bash
# Builds with the benchmark entries enabled and runs them (ctest label
# "bench"), one after another, printing their figures, then the growth table
# of the targets (each beside its floor, measured in the same run) over the
# catalogue sizes that ran. Extra arguments go to ctest (e.g. -R catalogue_20000).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILLVORO_BENCH=ON >/dev/null
cmake --build build
cd build
out=$(mktemp)
trap 'rm -f "$out"' EXIT
XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}" ctest -L bench -V "$@" | sed -n 's/^[0-9]*: //p' | tee "$out" |
  grep -v '^TARGET|'
if grep -q '^TARGET|' "$out"; then
  echo
  echo "== growth: median ms (x the floor) by catalogue size =="
  awk -F'|' '
    /^TARGET\|/ {
      if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2; goal[$2] = $7 }
      if (!($3 in size)) { size[$3] = 1; sizes[++m] = $3 }
      cell[$2, $3] = sprintf("%s (%sx) %s", $4, $6, $8 == "met" ? "" : "MISSED")
    }
    END {
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (sizes[j] + 0 < sizes[i] + 0) { t = sizes[i]; sizes[i] = sizes[j]; sizes[j] = t }
      printf "%-44s", "target"
      for (i = 1; i <= m; i++) printf " %-22s", sizes[i]
      printf " %s\n", "goal"
      for (k = 1; k <= n; k++) {
        printf "%-44s", order[k]
        for (i = 1; i <= m; i++) printf " %-22s", ((order[k], sizes[i]) in cell) ? cell[order[k], sizes[i]] : "-"
        printf " %s\n", goal[order[k]]
      }
    }' "$out"
fi

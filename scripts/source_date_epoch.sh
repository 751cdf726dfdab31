#!/usr/bin/env bash
# Prints the release's time (the first entry's signature line of
# packaging/changelog) as seconds since 1970: the SOURCE_DATE_EPOCH of the
# build and the package, so that the same sources give the same package.
set -euo pipefail
cd "$(dirname "$0")/.."
stamp=$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -1)
[ -n "$stamp" ] || { echo "packaging/changelog: no signature line with a date" >&2; exit 1; }
date -u -d "$stamp" +%s

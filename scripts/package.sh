#!/usr/bin/env bash
# Builds the Debian package of the client: a release build of the program
# alone in ./build-package (-O2 like Debian's own packages, no debug info;
# ccache serves a rebuild of the folder), then CPack's
# DEB generator, which works the dependencies out of the linked libraries
# with dpkg-shlibdeps. Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) and file, which CPack's DEB generator needs; the
# validators that CI runs on the desktop entry and the AppStream data.
scripts/deps.sh dpkg-dev file desktop-file-utils appstream
# --from DIR packs the program of a build folder that already holds it,
# when that folder was compiled with the package's own flags: CI's build/
# (RelWithDebInfo with the debug info left out is -O2 -DNDEBUG) is packed
# as it stands, instead of compiling the client a second time.
DIR=build-package
if [ "${1:-}" = "--from" ]; then
  DIR=${2:?"--from needs a build folder"}
  shift 2
  cache="$DIR/CMakeCache.txt"
  [ -f "$cache" ] || { echo "$DIR holds no configured build" >&2; exit 1; }
  grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$cache" && grep -qx 'TILLVORO_DEBUG_INFO:BOOL=OFF' "$cache" || {
    echo "$DIR was not compiled with the package's flags (RelWithDebInfo, TILLVORO_DEBUG_INFO=OFF)" >&2
    exit 1
  }
else
  cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
fi
cmake --build "$DIR" --target tillvoro-desk "$@" >&2
rm -f "$DIR"/tillvoro-desk_*.deb
(cd "$DIR" && cpack -G DEB >&2)
ls "$PWD/$DIR"/tillvoro-desk_*.deb

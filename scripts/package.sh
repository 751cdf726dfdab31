#!/usr/bin/env bash
# Builds the Debian package of the client: a release build of the program
# alone in ./build-package (-O2 like Debian's own packages, no debug info,
# Debian's hardening flags from cmake/hardening.cmake; ccache serves a
# rebuild of the folder), then CPack's DEB generator, which works the
# dependencies out of the linked libraries with dpkg-shlibdeps. Prints the
# package's path on its last line.
#
# Reproducible: SOURCE_DATE_EPOCH is the release's time in
# packaging/changelog (scripts/source_date_epoch.sh) unless the caller set
# it; the resource compiler stamps the program's resources with it and
# CPack every file and folder of the package, so the same sources and build
# give the same package, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) and file, which CPack's DEB generator needs; the
# validators that CI runs on the desktop entry, the AppStream data and the
# package (lintian, hardening-check of devscripts).
scripts/deps.sh dpkg-dev file desktop-file-utils appstream lintian devscripts
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(scripts/source_date_epoch.sh)}
export SOURCE_DATE_EPOCH
# --from DIR packs the program of a build folder that already holds it,
# when that folder was compiled with the package's own flags: CI's build/
# (RelWithDebInfo with the debug info left out is -O2 -DNDEBUG, hardened)
# is packed as it stands, instead of compiling the client a second time.
DIR=build-package
if [ "${1:-}" = "--from" ]; then
  DIR=${2:?"--from needs a build folder"}
  shift 2
  cache="$DIR/CMakeCache.txt"
  [ -f "$cache" ] || { echo "$DIR holds no configured build" >&2; exit 1; }
  grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$cache" && grep -qx 'TILLVORO_DEBUG_INFO:BOOL=OFF' "$cache" &&
    grep -qx 'TILLVORO_HARDENING:BOOL=ON' "$cache" || {
    echo "$DIR was not compiled with the package's flags (RelWithDebInfo, TILLVORO_DEBUG_INFO=OFF, TILLVORO_HARDENING=ON)" >&2
    exit 1
  }
else
  cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DTILLVORO_HARDENING=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
fi
cmake --build "$DIR" --target tillvoro-desk "$@" >&2
rm -f "$DIR"/tillvoro-desk_*.deb
# The files as CPack stages them keep their own times; it writes every entry
# of the package with SOURCE_DATE_EPOCH, and umask 022 gives the modes
# Debian expects whatever the caller's.
(cd "$DIR" && umask 022 && rm -rf _CPack_Packages && cpack -G DEB >&2)
ls "$PWD/$DIR"/tillvoro-desk_*.deb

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
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build-package --target tillvoro-desk "$@" >&2
rm -f build-package/tillvoro-desk_*.deb
(cd build-package && cpack -G DEB >&2)
ls "$PWD"/build-package/tillvoro-desk_*.deb

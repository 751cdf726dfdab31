#!/usr/bin/env bash
# Installs the Debian 12 packages Tillvoro Desk builds and tests with, and the
# packages named as arguments (scripts/package.sh names its tools).
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev libqt6sql6-sqlite qt6-svg-dev qt6-l10n-tools
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  qt6-positioning-dev qcoro-qt6-dev nlohmann-json3-dev libsimdjson-dev libsqlite3-dev librlottie-dev libzxing-dev libsodium-dev
  qt6-httpserver-dev qt6-websockets-dev qtkeychain-qt6-dev qt6-translations-l10n
  xvfb xauth poppler-utils fonts-dejavu-core fonts-noto-core curl dbus-daemon
  "$@"
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

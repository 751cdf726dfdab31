#!/usr/bin/env bash
# Signs in with the client program against the test back end (another
# process on a free loopback port), offscreen, in fresh home and XDG folders:
#   signin_smoke.sh PROGRAM BACKEND PLUGIN_FOLDER
# $TILLVORO_DESK_BINARY, when set, names the program in place of PROGRAM (CI:
# the installed /usr/bin/tillvoro-desk). The settings come from --settings,
# while $TILLVORO_SETTINGS names a file with a server that answers nothing,
# so a sign-in shows that the command line wins. The plugin of
# signin_driver.cpp presses the buttons. Afterwards the files the program
# wrote are listed: they lie in the home and XDG folders.
set -euo pipefail
source "$(dirname "$0")/../../scripts/test_backend.sh"
BIN="${TILLVORO_DESK_BINARY:-$1}"
BACKEND="$2"
PLUGINS="$3"
WORK=$(mktemp -d)
BACKEND_PID=
trap 'kill $BACKEND_PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
start_test_backend "$BACKEND" "$PORT" --trace > "$WORK/requests"

mkdir -p "$WORK/home" "$WORK/config" "$WORK/data" "$WORK/cache" "$WORK/state" "$WORK/run"
chmod 700 "$WORK/run"
write_test_settings "$WORK/shop.ini" "$PORT"
sed "s|^base_url=.*|base_url=http://127.0.0.1:9|" "$WORK/shop.ini" > "$WORK/unused.ini"

echo "program: $BIN ($("$BIN" --version))"
rc=0
env -i PATH="$PATH" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
  XDG_CACHE_HOME="$WORK/cache" XDG_STATE_HOME="$WORK/state" XDG_RUNTIME_DIR="$WORK/run" \
  QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$PLUGINS" QT_QPA_GENERIC_PLUGINS=tillvorosignin \
  TILLVORO_SETTINGS="$WORK/unused.ini" \
  timeout 150 "$BIN" --settings "$WORK/shop.ini" > "$WORK/out" 2>&1 || rc=$?
grep '^signin: ' "$WORK/out" || true
if [ "$rc" -ne 0 ] || ! grep -q '^signin: layout shown' "$WORK/out"; then
  echo "the sign-in failed (exit code $rc); the program said:"
  tail -40 "$WORK/out"
  exit 1
fi
# The driver quits as soon as the layout shows, while the customer download's
# workers still pause between pages: the program stops them as its event loop
# ends, so none is left to the time limit of its shutdown.
if grep -q 'did not stop in time' "$WORK/out"; then
  echo "the program's exit waited for its customer download:"
  grep 'did not stop in time' "$WORK/out"
  exit 1
fi
grep -q ' GET /connector/api/contactapi?.*&page=' "$WORK/requests" ||
  { echo "the back end got no customer page after the page count"; exit 1; }
for request in "POST /oauth/token" "GET /connector/api/user/loggedin" "GET /connector/api/business-details"; do
  grep -q " $request" "$WORK/requests" || { echo "the back end got no $request"; exit 1; }
done
echo "requests answered: $(wc -l < "$WORK/requests")"
echo "files the program wrote (\$WORK = a fresh folder):"
(cd "$WORK" && find home config data cache state run -type f -o -type s | sort | sed 's/^/  $WORK\//')
echo "signed in: ok"

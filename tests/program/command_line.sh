#!/usr/bin/env bash
# The client's command line: --help and --version answer without a display
# (the X11 platform is asked for and there is no display, so any attempt to
# open a window would fail), and a wrong option is refused.
#   command_line.sh PROGRAM VERSION
# $TILLVORO_DESK_BINARY, when set, names the program in place of PROGRAM.
set -euo pipefail
BIN="${TILLVORO_DESK_BINARY:-$1}"
VERSION="$2"
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$BIN" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }

out=$(nodisplay --version) || fail "--version exit code $?"
[ "$out" = "tillvoro-desk $VERSION" ] || fail "--version printed '$out'"
out=$(nodisplay -v) || fail "-v exit code $?"
[ "$out" = "tillvoro-desk $VERSION" ] || fail "-v printed '$out'"
help=$(nodisplay --help) || fail "--help exit code $?"
for text in "Usage: " "--settings <FILE>" "--help" "--version" "TILLVORO_SETTINGS"; do
  grep -qF -- "$text" <<< "$help" || fail "--help does not mention $text"
done
# Qt's own options before ours, and --help beside --settings.
out=$(nodisplay -platform offscreen --settings /nowhere.ini --version) || fail "with -platform: exit code $?"
[ "$out" = "tillvoro-desk $VERSION" ] || fail "with -platform printed '$out'"

# Mistakes: told on stderr, exit code 1, nothing started; with a display
# (offscreen) and without one (checked before the window system is asked).
check_refused() {
  local want="$1"; shift
  local rc=0 said
  for run in "env QT_QPA_PLATFORM=offscreen" "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb"; do
    rc=0
    said=$(timeout 20 $run "$BIN" "$@" 2>&1 >/dev/null) || rc=$?
    [ "$rc" -eq 1 ] || fail "'$*' ($run) exit code $rc (said: $said)"
    grep -qF -- "$want" <<< "$said" || fail "'$*' ($run) said '$said'"
  done
}
check_refused "Unknown option 'bogus'" --bogus
check_refused "Unknown option 'bogus'" -platform offscreen -bogus
check_refused "Missing value after '--settings'" --settings
check_refused "--settings needs the path of a file" --settings ""
check_refused "unexpected argument 'extra'" extra
check_refused "unexpected argument 'extra'" -style fusion extra
# No display at all: said, not aborted.
rc=0
said=$(timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$BIN" 2>&1 >/dev/null) || rc=$?
[ "$rc" -eq 1 ] || fail "no display: exit code $rc (said: $said)"
grep -qF "no display (DISPLAY is unset)" <<< "$said" || fail "no display: said '$said'"
# --store-client-secret without a keychain (a bus that is not there) says so;
# without a settings file it names the file it looked for.
SHOP=$(mktemp)
trap 'rm -f "$SHOP"' EXIT
printf '[server]\nbase_url=https://shop.example\nclient_id=4\n' > "$SHOP"
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
check_refused "no system keychain runs in this session; keep client_secret in $SHOP" --store-client-secret --settings "$SHOP"
check_refused "no settings file /nowhere.ini to name the server" --store-client-secret --settings /nowhere.ini
# A session bus with no keychain on it: asked, and told at once.
rc=0
said=$(echo secret | timeout 20 dbus-run-session -- "$BIN" --store-client-secret --settings "$SHOP" 2>&1 >/dev/null) || rc=$?
[ "$rc" -eq 1 ] || fail "a bus without a keychain: exit code $rc (said: $said)"
grep -qF "no system keychain runs in this session" <<< "$said" || fail "a bus without a keychain: said '$said'"
echo "command line: ok"

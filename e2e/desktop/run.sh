#!/usr/bin/env bash
# Runs the desktop end-to-end tests on an X server of their own with a notification area.
#   e2e/desktop/run.sh <tap-file> [test files, relative to e2e/: all of desktop/ when none]
# Needs a test build of the program (-DVYT_TEST_BUILD=ON, pointed at the stand-in on
# 127.0.0.1:$E2E_STANDIN_PORT, or else the port scripts/test.sh remembered in build/test-port) at
# build/shell/src/platform/linux/vyt-assistant, or wherever VYT_SHELL_EXE says, and the tools
# the same build makes beside it: the window-close helper (vyt-wm-delete, or wherever
# VYT_WM_DELETE_EXE says) and the drag source (vyt-drag-source, or wherever VYT_DRAG_SOURCE_EXE
# says), and the same program at the next version (vyt-assistant-next, or VYT_SHELL_NEXT_EXE) with
# the secret key its update tests sign with (build/update-key/test.key, or VYT_UPDATE_SECRET_KEY:
# scripts/test.sh makes it). Prints the readable report, writes TAP to <tap-file>, and exits with
# the tests' status.
set -uo pipefail
TAP="${1:?usage: $0 <tap-file> [test files]}"
shift
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
export VYT_SHELL_EXE="${VYT_SHELL_EXE:-$ROOT/build/shell/src/platform/linux/vyt-assistant}"
export VYT_WM_DELETE_EXE="${VYT_WM_DELETE_EXE:-$(dirname "$VYT_SHELL_EXE")/vyt-wm-delete}"
export VYT_DRAG_SOURCE_EXE="${VYT_DRAG_SOURCE_EXE:-$(dirname "$VYT_SHELL_EXE")/vyt-drag-source}"
export VYT_SHELL_NEXT_EXE="${VYT_SHELL_NEXT_EXE:-$(dirname "$VYT_SHELL_EXE")/vyt-assistant-next}"
export VYT_UPDATE_SECRET_KEY="${VYT_UPDATE_SECRET_KEY:-$ROOT/build/update-key/test.key}"
mkdir -p "$(dirname "$TAP")"
TAP="$(cd "$(dirname "$TAP")" && pwd)/$(basename "$TAP")"

WORK="$(mktemp -d /tmp/vyt-desktop-run-XXXXXX)"
XVFB_PID=""
TRAYER_PID=""
cleanup() {
  if [ -n "$TRAYER_PID" ]; then
    kill "$TRAYER_PID" 2>/dev/null  # the keeper first, so that nothing starts it again
    kill "$(cat "$WORK/trayer.pid" 2>/dev/null)" 2>/dev/null
  fi
  if [ -s "$WORK/trayer-restarts.log" ]; then
    echo "the notification area had to be restarted:" >&2
    cat "$WORK/trayer-restarts.log" "$WORK/trayer.log" >&2
  fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the descriptor once it accepts clients.
exec 9>"$WORK/display"
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 9>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
if [ ! -s "$WORK/display" ]; then
  echo "Xvfb did not start:" >&2; cat "$WORK/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$(head -n1 "$WORK/display")"

# The notification area: a panel that embeds XEmbed tray icons, in the top right corner. It is a
# third-party fixture that now and then dies under load; it is started again at once (icons embed
# themselves into a new notification area) and every restart is reported after the tests.
(
  while true; do
    trayer --edge top --align right --widthtype pixel --width 64 --heighttype pixel --height 32 \
      --SetDockType true --SetPartialStrut false >>"$WORK/trayer.log" 2>&1 &
    echo $! >"$WORK/trayer.pid"
    wait $!
    echo "trayer ended with status $? at $(date +%T); started again" >>"$WORK/trayer-restarts.log"
    sleep 0.2
  done
) &
TRAYER_PID=$!
for _ in $(seq 50); do xdotool search --class trayer >/dev/null 2>&1 && break; sleep 0.1; done

cd "$ROOT/e2e"
[ $# -gt 0 ] || set -- desktop/*.test.ts
node --import tsx --test --test-concurrency=1 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$TAP" \
  "$@"

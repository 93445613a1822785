#!/usr/bin/env bash
# Runs a command on an X server of its own with a notification area (trayer), then ends both.
#   e2e/desktop/display.sh <command…>
# Every desktop test file runs under one, so files beside each other never share a screen or a tray.
set -uo pipefail
WORK="$(mktemp -d /tmp/vyt-display-XXXXXX)"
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
# -noreset: an X server resets whenever its last client leaves, and a client that connects while it
# does fails with "cannot open display" or is never answered; until the notification area is up, or
# while it starts again, every short xdotool call can be that last client.
exec 9>"$WORK/display"
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 9>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
if [ ! -s "$WORK/display" ]; then
  echo "Xvfb did not start:" >&2; cat "$WORK/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$(head -n1 "$WORK/display")"

# The notification area: a panel that embeds XEmbed tray icons, in the top right corner. Should it
# end, it is started again at once (icons embed themselves into a new notification area) and
# every restart is reported after the tests.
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

"$@"

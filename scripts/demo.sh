#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client against the local stand-in service:
# the desktop program where a display exists, else the browser build served locally.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
install_all
STANDIN_PORT="${STANDIN_PORT:-8787}"
WEB_PORT="${WEB_PORT:-5173}"
API="http://127.0.0.1:$STANDIN_PORT"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  BUILD="$ROOT/build/shell-demo"
  cmake -S "$ROOT/shell" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYT_API_BASE="$API" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" >/dev/null
  cd "$ROOT/e2e"
  npx tsx ../scripts/demo.ts - "$STANDIN_PORT" &
  STANDIN=$!
  trap 'kill $STANDIN 2>/dev/null; wait $STANDIN 2>/dev/null' EXIT
  for _ in $(seq 100); do curl -sf "$API/api/auth/captcha" >/dev/null 2>&1 && break; sleep 0.1; done
  echo "desktop client: $BUILD/src/platform/linux/vyt-assistant (quit it from its notification-area menu: 退出)"
  "$BUILD/src/platform/linux/vyt-assistant"
else
  build_web "$API" "$ROOT/build/web-demo"
  cd "$ROOT/e2e"
  exec npx tsx ../scripts/demo.ts "$ROOT/build/web-demo" "$STANDIN_PORT" "$WEB_PORT"
fi

#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client against the local stand-in service:
# the desktop program where a display exists, else the browser build served locally.
#   STANDIN_PORT (8787) and WEB_PORT (5173) choose the loopback ports.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
STANDIN_PORT="${STANDIN_PORT:-8787}"
WEB_PORT="${WEB_PORT:-5173}"
API="http://127.0.0.1:$STANDIN_PORT"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  install_system_packages "${DESKTOP_PACKAGES[@]}"
  install_node_packages
  BUILD="$ROOT/build/shell-demo"
  echo "[demo] building the desktop program in $BUILD (the first build takes several minutes)"
  cmake -S "$ROOT/shell" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYT_API_BASE="$API" \
    -DVYT_BUILD_TESTS=OFF -DVYT_BENCH=OFF --log-level=WARNING
  cmake --build "$BUILD" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  cd "$ROOT"
  exec node --import tsx scripts/demo.ts --stand-in-port "$STANDIN_PORT" --program "$BUILD/src/platform/linux/vyt-assistant"
else
  install_system_packages
  install_node_packages
  echo "[demo] building the web application in $ROOT/build/web-demo"
  build_web "$API" "$ROOT/build/web-demo"
  cd "$ROOT"
  exec node --import tsx scripts/demo.ts --stand-in-port "$STANDIN_PORT" --web "$ROOT/build/web-demo" --web-port "$WEB_PORT"
fi

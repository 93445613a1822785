#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client against the local stand-in service:
# the desktop program where a display exists, else the browser build served locally.
#   STANDIN_PORT (8787) and WEB_PORT (5173) choose the loopback ports.
# Prints one line per stage; the builds' own output goes to a log file that the demo names.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
STANDIN_PORT="${STANDIN_PORT:-8787}"
WEB_PORT="${WEB_PORT:-5173}"
API="http://127.0.0.1:$STANDIN_PORT"
LOG="$ROOT/build/demo-build.log"
mkdir -p "$ROOT/build"
: >"$LOG"

# Runs a stage with its output in the log; on failure shows the log's end and stops.
stage() {
  local what="$1"; shift
  echo "[demo] $what"
  if ! "$@" >>"$LOG" 2>&1; then
    echo "[demo] failed: $what; the end of $LOG:" >&2
    tail -n 40 "$LOG" >&2
    exit 1
  fi
}

echo "[demo] the full build log: $LOG"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  stage "installing what is missing" install_system_packages "${DESKTOP_PACKAGES[@]}"
  stage "installing the web application's packages" install_node_packages
  # GTK's own dialog texts follow the locale: the program follows the user's, and on a machine
  # without any Chinese locale it runs in zh_CN.UTF-8, made here.
  LOCALE_ARGS=()
  if ! has_chinese_locale; then
    stage "making the Chinese locale zh_CN.UTF-8 for the program's dialogs" make_chinese_locale
    LOCALE_ARGS=(--locale zh_CN.UTF-8)
  fi
  BUILD="$ROOT/build/shell-demo"
  PROGRAM="$BUILD/src/platform/linux/vyt-assistant"
  if [ -x "$PROGRAM" ]; then
    echo "[demo] the desktop program is in $BUILD; rebuilding what changed"
  else
    echo "[demo] the desktop program is built in $BUILD; the first build takes several minutes"
  fi
  # The works' content and the release endpoint are the stand-in's too: its content server listens
  # on the port after its own, and its release endpoint offers no update.
  stage "configuring the build" cmake -S "$ROOT/shell" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYT_API_BASE="$API" \
    -DVYT_WORKS_ORIGIN="http://127.0.0.1:$((STANDIN_PORT + 1))" \
    -DVYT_UPDATE_ENDPOINT="$API/api/updates/{{target}}/{{current_version}}" \
    -DVYT_BUILD_TESTS=OFF -DVYT_BENCH=OFF --log-level=WARNING
  cmake_build_with_progress demo "the desktop program" "$LOG" "$BUILD" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  cd "$ROOT"
  exec node --import tsx scripts/demo.ts --stand-in-port "$STANDIN_PORT" --program "$PROGRAM" "${LOCALE_ARGS[@]}"
else
  stage "installing what is missing" install_system_packages
  stage "installing the web application's packages" install_node_packages
  stage "building the web application in $ROOT/build/web-demo" build_web "$API" "$ROOT/build/web-demo"
  cd "$ROOT"
  exec node --import tsx scripts/demo.ts --stand-in-port "$STANDIN_PORT" --web "$ROOT/build/web-demo" --web-port "$WEB_PORT"
fi

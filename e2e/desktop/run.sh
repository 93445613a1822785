#!/usr/bin/env bash
# Runs the desktop end-to-end tests, each file on an X server of its own with a notification area
# (display.sh), DESKTOP_JOBS files side by side (one when unset).
#   e2e/desktop/run.sh <tap-file> [test files, relative to e2e/: all of desktop/ when none]
# Needs a test build of the program (-DVYT_TEST_BUILD=ON, pointed at the stand-in on
# 127.0.0.1:$E2E_STANDIN_PORT, or else the port scripts/test.sh remembered in build/test-port) at
# build/shell/src/platform/linux/vyt-assistant, or wherever VYT_SHELL_EXE says, and the tools
# the same build makes beside it: the window-close helper (vyt-wm-delete, or wherever
# VYT_WM_DELETE_EXE says), the drag source (vyt-drag-source, or wherever VYT_DRAG_SOURCE_EXE
# says), the clipboard owner (vyt-clipboard-files, or VYT_CLIPBOARD_FILES_EXE) and the StatusNotifier
# watcher (vyt-sni-watcher, or VYT_SNI_WATCHER_EXE), and the same program at the next version (vyt-assistant-next, or VYT_SHELL_NEXT_EXE) with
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
export VYT_CLIPBOARD_FILES_EXE="${VYT_CLIPBOARD_FILES_EXE:-$(dirname "$VYT_SHELL_EXE")/vyt-clipboard-files}"
export VYT_SNI_WATCHER_EXE="${VYT_SNI_WATCHER_EXE:-$(dirname "$VYT_SHELL_EXE")/vyt-sni-watcher}"
export VYT_SHELL_NEXT_EXE="${VYT_SHELL_NEXT_EXE:-$(dirname "$VYT_SHELL_EXE")/vyt-assistant-next}"
export VYT_UPDATE_SECRET_KEY="${VYT_UPDATE_SECRET_KEY:-$ROOT/build/update-key/test.key}"
mkdir -p "$(dirname "$TAP")"
TAP="$(cd "$(dirname "$TAP")" && pwd)/$(basename "$TAP")"

cd "$ROOT/e2e"
[ $# -gt 0 ] || set -- desktop/*.test.ts
# Each file on a display of its own (display.sh); DESKTOP_JOBS files at a time, up to
# DESKTOP_MAX_JOBS while cores stand idle.
node "$ROOT/scripts/run-files.mjs" --name desktop --jobs "${DESKTOP_JOBS:-1}" --max-jobs "${DESKTOP_MAX_JOBS:-${DESKTOP_JOBS:-1}}" --wrap "$HERE/display.sh" \
  --cwd "$ROOT/e2e" --times "$ROOT/e2e/file-times/desktop.json" --tap "$TAP" ${RUN_FILES_OPTIONS:-} -- "$@"

#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client against the local stand-in service.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
install_all
STANDIN_PORT="${STANDIN_PORT:-8787}"
WEB_PORT="${WEB_PORT:-5173}"
build_web "http://127.0.0.1:$STANDIN_PORT" "$ROOT/build/web-demo"
cd "$ROOT/e2e"
exec npx tsx ../scripts/demo.ts "$ROOT/build/web-demo" "$STANDIN_PORT" "$WEB_PORT"

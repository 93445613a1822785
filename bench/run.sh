#!/usr/bin/env bash
# Builds the web application against the stand-in and prints the benchmark figures.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
install_all
export E2E_STANDIN_PORT="${E2E_STANDIN_PORT:-18787}"
export E2E_WEB_DIR="$ROOT/build/web-bench"
build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$E2E_WEB_DIR"
cd "$ROOT/bench"
npx tsx signin-route.ts

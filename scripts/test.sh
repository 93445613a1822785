#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test layer.
# Ends with one line summing all layers; exits non-zero when anything failed.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
set +e

# The desktop tests also open GTK's dialogs in Chinese (e2e/desktop/locale.test.ts).
{ install_system_packages "${TEST_PACKAGES[@]}" && install_node_packages && choose_test_port && make_test_update_key &&
  make_chinese_locale; } ||
  { echo "total: 0 passed, 1 failed"; exit 1; }
echo "[setup] the tests' stand-in listens on 127.0.0.1:$E2E_STANDIN_PORT"

RESULTS="$ROOT/build/test-results"
rm -rf "$RESULTS" && mkdir -p "$RESULTS"
E2E_WEB_DIR="$ROOT/build/web-e2e"
export E2E_WEB_DIR

check() { # name, command...: a build or static check counts as one result
  local name="$1"; shift
  echo "== $name"
  if "$@"; then echo "ok" > "$RESULTS/check-$name.txt"; else echo "fail" > "$RESULTS/check-$name.txt"; fi
}

cd "$ROOT/web"
check web-typecheck npx tsc
check web-lint npx eslint . --max-warnings=0
echo "== web unit and integration tests"
npx vitest run --reporter=default --reporter=json --outputFile.json="$RESULTS/web-vitest.json"

cd "$ROOT/stand-in"
check stand-in-typecheck npx tsc --noEmit
echo "== stand-in tests"
node --import tsx --test --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$RESULTS/stand-in.tap" src/*.test.ts

cd "$ROOT"
check web-build-e2e build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$E2E_WEB_DIR" with-checks
cd "$ROOT/e2e"
check e2e-typecheck npx tsc --noEmit
check e2e-desktop-typecheck npx tsc -p desktop --noEmit
echo "== browser end-to-end tests"
node --import tsx --test --test-concurrency=1 --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$RESULTS/e2e.tap" tests/*.test.ts

cd "$ROOT"
SHELL_BUILD="$ROOT/build/shell"
check shell-configure cmake -S "$ROOT/shell" -B "$SHELL_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVYT_API_BASE="http://127.0.0.1:$E2E_STANDIN_PORT" -DVYT_TEST_BUILD=ON \
  -DVYT_WORKS_ORIGIN="http://127.0.0.1:$((E2E_STANDIN_PORT + 1))" \
  -DVYT_UPDATE_ENDPOINT="http://127.0.0.1:$E2E_STANDIN_PORT/api/updates/{{target}}/{{current_version}}" \
  -DVYT_UPDATE_PUBKEY="$TEST_UPDATE_PUBKEY"
check shell-build cmake --build "$SHELL_BUILD" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
echo "== native unit tests"
ctest --test-dir "$SHELL_BUILD" --output-on-failure --output-junit "$RESULTS/native.xml"
echo "== desktop end-to-end tests"
bash "$ROOT/e2e/desktop/run.sh" "$RESULTS/desktop.tap"

cd "$ROOT"
node scripts/summarize.mjs "$RESULTS"

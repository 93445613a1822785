#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test layer.
# Ends with one line summing all layers; exits non-zero when anything failed.
#
# Three lines of work run side by side:
#   - the program: its build (its own code at once, packing the web build for the tests once that
#     is made), then the desktop tests, with the native unit tests built and run beside them at a
#     lower priority, and built and run once more under the sanitizers with the fuzz corpora;
#   - the web checks: typecheck, lint, unit tests, the stand-in's tests;
#   - the browser tests, once the program is built.
# End-to-end files run several at a time (E2E_JOBS browser files, DESKTOP_JOBS desktop files, and
# up to E2E_MAX_JOBS and DESKTOP_MAX_JOBS while cores stand idle), each in a network namespace of
# its own (scripts/run-files.mjs).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
set +e

# The desktop tests also open GTK's dialogs in Chinese (e2e/desktop/locale.test.ts).
{ install_system_packages "${TEST_PACKAGES[@]}" && choose_test_port && make_test_update_key && make_chinese_locale; } ||
  { echo "total: 0 passed, 1 failed"; exit 1; }
echo "[setup] the tests' stand-in listens on 127.0.0.1:$E2E_STANDIN_PORT"

CORES="$(nproc)"
# A browser file keeps one and a half cores busy when it has them (Chromium's processes, its
# stand-in and the test) and a desktop file more (a program, an X server, WebKit's driver), beside
# the program's build, the unit tests and the checks. More files than the cores can take do no
# more in the same time and cost more CPU: on six cores eight browser files took 357 CPU-s two at
# a time, 429 three, 520 six, in 118, 106 and 107 s (each file's polling and the shared caches),
# so the layers start with few files and take more while cores stand idle.
export E2E_JOBS="${E2E_JOBS:-$(( CORES / 4 > 1 ? CORES / 4 : 1 ))}"
export DESKTOP_JOBS="${DESKTOP_JOBS:-$(( CORES / 8 > 1 ? CORES / 8 : 1 ))}"
# The lines end at different times: the cores one leaves go to more files of another.
export E2E_MAX_JOBS="${E2E_MAX_JOBS:-$(( CORES > E2E_JOBS ? CORES : E2E_JOBS ))}"
export DESKTOP_MAX_JOBS="${DESKTOP_MAX_JOBS:-$(( CORES / 2 > DESKTOP_JOBS ? CORES / 2 : DESKTOP_JOBS ))}"
echo "[setup] $CORES cores: $E2E_JOBS browser and $DESKTOP_JOBS desktop test files at a time, up to $E2E_MAX_JOBS and $DESKTOP_MAX_JOBS while cores stand idle"

# The program's and the browser tests' lines keep their reports in logs until all is done; a line
# for each file that ends reaches this output at once through descriptor 3 (scripts/run-files.mjs),
# so a run stopped from outside still shows how far it came.
exec 3>&1
export TEST_PROGRESS_FD=3

RESULTS="$ROOT/build/test-results"
rm -rf "$RESULTS" && mkdir -p "$RESULTS"
E2E_WEB_DIR="$ROOT/build/web-e2e"
export E2E_WEB_DIR

check() { # name, command...: a build or static check counts as one result
  local name="$1"; shift
  echo "== $name"
  if "$@"; then echo "ok" > "$RESULTS/check-$name.txt"; else echo "fail" > "$RESULTS/check-$name.txt"; fi
}

# The CPU seconds (user and system) of the processes this shell started and waited for, all that
# they started included: the builtin `times`, written to a file. Never in a command substitution:
# there it would count a fresh subshell's, which has waited for nothing.
cpu_seconds() {
  local times_file="$RESULTS/.times-$BASHPID"
  times >"$times_file"
  awk 'END { n = 0; for (i = 1; i <= 2; i++) { split($i, t, "m"); sub("s", "", t[2]); n += t[1] * 60 + t[2] } printf "%d\n", n }' "$times_file"
  rm -f "$times_file"
}

timed() { # layer, command...: runs the command and keeps how long it took, and its CPU, for the summary
  local name="$1" start=$SECONDS; shift
  # The CPU is counted in a subshell of its own, which waits for nothing but the command. This
  # shell's `times` also grows by every background line of its own that ends meanwhile: the native
  # unit tests and the sanitized run, both ending while the desktop files ran on eight cores, were
  # counted as desktop files (2,445 CPU-s in place of the 1,162 their files used).
  ( "$@"; status=$?; cpu_seconds >"$RESULTS/cpu-$name.txt"; exit $status )
  local status=$?
  echo "$((SECONDS - start))" > "$RESULTS/time-$name.txt"
  return $status
}

web_build() {
  # With the manifest the first-screen bench reads (the quick benches below); the program's copy leaves it out.
  VYT_BUILD_MANIFEST=1 check web-build-e2e build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$E2E_WEB_DIR" with-checks
  # The program packs the same build, with its page policy sent as a header instead of in the pages.
  local status=fail
  [ "$(cat "$RESULTS/check-web-build-e2e.txt")" = ok ] && desktop_dist "$E2E_WEB_DIR" "$ROOT/build/web-desktop" && status=ok
  echo "$status" > "$RESULTS/web-built"
  [ "$status" = ok ]
}

# The program's own code compiles while the node packages install and the web build is made (half
# a minute of a clean clone in which a core or two would work); only packing that build and linking
# wait for it. The compile gives way to those two, which the packing waits for: npm ci took 54 s
# beside it at full priority and 24 s alone.
program_build() { # build folder, jobs
  nice -n 5 cmake --build "$1" -j"$2" --target vyt_core vyt_updater vyt_platform_posix vyt_program vyt_config_data \
    vyt_config_data_next vyt_pack_assets vyt-wm-delete vyt-drag-source vyt-clipboard-files vyt-sni-watcher \
    vyt-bare-webview vyt-update-bench || return 1
  while [ ! -e "$RESULTS/web-built" ] && kill -0 $$ 2>/dev/null; do sleep 1; done
  [ "$(cat "$RESULTS/web-built" 2>/dev/null)" = ok ] || { echo "no web build to pack"; return 1; }
  cmake --build "$1" -j"$2" --target vyt-assistant vyt-assistant-next
}

program() {
  local build="$ROOT/build/shell"
  # Ninja: Make builds one library after another, and kept half the cores idle over the program's
  # own code (61 s against 42 s on eight quiet cores). A folder Make configured is made anew.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
    rm -rf "$build"
  fi
  # Line tables only (-g1): backtraces and breakpoints by line work, and a quarter less compiling
  # than full debug information, which nothing in this build is used with. The libraries compile
  # eight files to a unit (the tests already do): their own code took 103 CPU-s and 17 s on eight
  # quiet cores instead of 266 and 37, each file parsing json or GTK and WebKit once per unit instead
  # of once per file. Each test executable is one unit (the default, eight files, is for editing):
  # what every test file parses and generates (GoogleTest, json, their inline code) once per
  # executable instead of once per eight files. The web build is packed at Brotli quality 5: under a
  # second instead of half a minute of CPU, for a program 0.6 MB larger.
  check shell-configure cmake -G Ninja -S "$ROOT/shell" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 -DVYT_TEST_UNITY_BATCH=0 \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DVYT_API_BASE="http://127.0.0.1:$E2E_STANDIN_PORT" -DVYT_TEST_BUILD=ON \
    -DVYT_WORKS_ORIGIN="http://127.0.0.1:$((E2E_STANDIN_PORT + 1))" \
    -DVYT_UPDATE_ENDPOINT="http://127.0.0.1:$E2E_STANDIN_PORT/api/updates/{{target}}/{{current_version}}" \
    -DVYT_UPDATE_PUBKEY="$TEST_UPDATE_PUBKEY" -DVYT_WEB_DIST="$ROOT/build/web-desktop" -DVYT_PACK_QUALITY=5
  local jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$CORES}"
  # The program and the tools the desktop tests drive come first: the end-to-end tests start on
  # them, and the unit tests build and run beside those at a lower priority, taking the cores the
  # end-to-end files leave.
  check shell-build-program program_build "$build" "$jobs"
  touch "$RESULTS/native-built"
  echo "[program] the program built: $(cat "$RESULTS/check-shell-build-program.txt") after $SECONDS s" >&3
  (
    check shell-build nice -n 10 cmake --build "$build" -j"$jobs"
    echo "== native unit tests"
    nice -n 10 ctest --test-dir "$build" -j"$CORES" --output-on-failure --output-junit "$RESULTS/native.xml"
    cpu_seconds >"$RESULTS/cpu-native-unit.txt"
    echo "[program] native unit tests: done after $SECONDS s" >&3
  ) >"$RESULTS/native.log" 2>&1 &
  local unit=$!
  # The same unit tests again, built by clang under AddressSanitizer and UndefinedBehaviorSanitizer
  # (any report fails the test), and the fuzz targets, each replaying its corpus once: a build
  # folder of their own, beside the other at the same low priority. The program is never built there.
  (
    local sanitized="$ROOT/build/shell-sanitize" start=$SECONDS
    check shell-sanitized-configure configure_sanitized_build "$sanitized"
    check shell-sanitized-build nice -n 10 cmake --build "$sanitized" -j"$jobs" --target "${SANITIZED_TARGETS[@]}"
    echo "== native unit tests and fuzz corpora under the sanitizers"
    nice -n 10 ctest --test-dir "$sanitized" -j"$CORES" --output-on-failure --output-junit "$RESULTS/native-sanitized.xml"
    echo "$((SECONDS - start))" >"$RESULTS/time-native-sanitized.txt"
    cpu_seconds >"$RESULTS/cpu-native-sanitized.txt"
    echo "[program] sanitized unit tests and fuzz corpora: done after $SECONDS s" >&3
  ) >"$RESULTS/native-sanitized.log" 2>&1 &
  local sanitized=$!
  echo "== desktop end-to-end tests"
  timed desktop-e2e bash "$ROOT/e2e/desktop/run.sh" "$RESULTS/desktop.tap"
  local status=$?
  wait "$unit"
  echo "== the native build and unit tests"
  cat "$RESULTS/native.log"
  wait "$sanitized"
  echo "== the sanitized build, its unit tests and the fuzz corpora"
  cat "$RESULTS/native-sanitized.log"
  return $status
}

web_checks() {
  cd "$ROOT/web"
  check web-typecheck npx tsc
  check web-lint npx eslint . --max-warnings=0
  echo "== web unit and integration tests"
  timed web-unit npx vitest run --reporter=default --reporter=json --outputFile.json="$RESULTS/web-vitest.json"

  cd "$ROOT/stand-in"
  check stand-in-typecheck npx tsc --noEmit
  echo "== stand-in tests"
  timed stand-in node --import tsx --test --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$RESULTS/stand-in.tap" src/*.test.ts

  # The browser and desktop files in one program (desktop/tsconfig.json is their subset for an
  # editor): the two apart checked the shared support and benches twice: 41-46 CPU-s against 27.
  cd "$ROOT/e2e"
  check e2e-typecheck npx tsc --noEmit
  [ "${1:-}" = with-benches ] && quick_benches
}

# Every bench once at its smallest sizes, figures not judged (bench/run.sh --quick), so that a bench
# that no longer starts is seen: on the web checks' line, once the program is built (three benches
# drive it), in the root network namespace, where no test file's stand-in listens.
quick_benches() {
  while [ -n "${PROGRAM_PID:-}" ] && [ ! -e "$RESULTS/native-built" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; do sleep 2; done
  echo "== benches, each once at its smallest sizes"
  timed benches check benches bash "$ROOT/bench/run.sh" --quick
}

browser_tests() {
  cd "$ROOT/e2e"
  # The program's build comes first: the desktop tests wait for it, and every core it is denied
  # lengthens the whole command (the unit tests beside it do not mind waiting).
  while [ -n "${PROGRAM_PID:-}" ] && [ ! -e "$RESULTS/native-built" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; do sleep 2; done
  echo "== browser end-to-end tests"
  timed browser-e2e node "$ROOT/scripts/run-files.mjs" --name browser --jobs "$E2E_JOBS" --max-jobs "$E2E_MAX_JOBS" \
    --cwd "$ROOT/e2e" --times "$ROOT/e2e/file-times/browser.json" --tap "$RESULTS/e2e.tap" -- tests/*.test.ts
}

# Whether a test file can get a loopback of its own (as scripts/run-files.mjs makes it).
own_loopback() {
  local up='ip link set lo up'
  unshare --net sh -c "$up" 2>/dev/null || unshare --map-root-user --net sh -c "$up" 2>/dev/null
}

if own_loopback; then
  # The program's and the browser tests' lines print into logs of their own, shown in one piece
  # each when all is done.
  PROGRAM_LOG="$RESULTS/program.log"
  BROWSER_LOG="$RESULTS/browser.log"
  ( timed program program ) >"$PROGRAM_LOG" 2>&1 &
  PROGRAM_PID=$!
  install_node_packages || { kill "$PROGRAM_PID"; echo "total: 0 passed, 1 failed"; exit 1; }
  timed web-build web_build
  ( browser_tests ) >"$BROWSER_LOG" 2>&1 &
  BROWSER_PID=$!
  timed web web_checks with-benches
  wait "$BROWSER_PID"
  cat "$BROWSER_LOG"
  wait "$PROGRAM_PID"
  echo "== the program: build, native unit tests and desktop end-to-end tests"
  cat "$PROGRAM_LOG"
else
  # Browser and desktop files would share the one stand-in port: one line after the other.
  echo "[setup] no network namespace can be made here: the test files run one at a time"
  install_node_packages || { echo "total: 0 passed, 1 failed"; exit 1; }
  timed web-build web_build
  timed web web_checks
  browser_tests
  timed program program
  quick_benches
fi

echo "$SECONDS" > "$RESULTS/time-all.txt"
cpu_seconds > "$RESULTS/cpu-all.txt"
cd "$ROOT"
node scripts/summarize.mjs "$RESULTS"

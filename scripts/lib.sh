# Shared by the demo and test commands: installs what is missing, idempotently.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ROOT

# Node (checked by command) builds the web application and runs the stand-in: that is all the
# demo needs in a browser. The desktop program needs these besides:
DESKTOP_PACKAGES=(
  # its build
  cmake g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev
  nlohmann-json3-dev libbrotli-dev libsodium-dev
  # fonts for the Chinese interface
  fonts-wqy-microhei fonts-noto-color-emoji
  # H.264/AAC video and streamed (HLS) video in the web view's media player
  gstreamer1.0-libav
)
# scripts/package.sh makes and checks the packages with these:
PACKAGE_PACKAGES=(dpkg-dev binutils lintian appstream desktop-file-utils)
# The tests need everything:
TEST_PACKAGES=(
  "${PACKAGE_PACKAGES[@]}"
  "${DESKTOP_PACKAGES[@]}"
  # native unit tests (minisign signs the update tests' packages); Ninja builds them
  libgtest-dev libgmock-dev minisign ninja-build
  # and clang builds them again under the sanitizers, with the fuzz targets (libFuzzer)
  clang libclang-rt-14-dev lld
  # browser tests; the preview tests make their images, videos and encrypted PDFs with these
  chromium chromium-headless-shell imagemagick ffmpeg qpdf
  # archives made at test time: 7z with passwords and encrypted names, ZIP with and without them,
  # RAR5 written by e2e/support/make_rar5.py (its encryption)
  p7zip-full zip python3-cryptography
  # documents, workbooks and decks made at test time
  python3-docx python3-openpyxl python3-pil libreoffice-writer-nogui libreoffice-calc libreoffice-impress
  # desktop tests: a display, a notification area, window automation, window properties (xprop)
  # and WebKit's driver; a session bus and its command-line client for the StatusNotifier item
  xvfb trayer xdotool x11-utils webkit2gtk-driver dbus-daemon libglib2.0-bin
  # and what GTK's dialogs show, read over the accessibility bus (e2e/desktop/tools/a11y-texts.py)
  at-spi2-core python3-gi gir1.2-atspi-2.0
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the named Debian packages that are missing, and Node when it is.
install_system_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "[setup] installing: ${missing[*]}"
    as_root apt-get update -q
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

install_node_packages() {
  cd "$ROOT"
  # Skip the reinstall when node_modules already matches the lock file.
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    echo "[setup] npm ci"
    npm ci --no-audit --no-fund --loglevel=error
  fi
}

# GTK's own texts in the program (the file chooser's 名称, 主文件夹, 大小 beside the page's 取消 and
# 保存) come from the system's locale: a machine without a Chinese one shows them in English.
has_chinese_locale() {
  locale -a 2>/dev/null | grep -qiE '^zh_[a-z]{2}\.utf-?8$'
}

# Makes zh_CN.UTF-8 (the locales package, locale-gen) when the machine has no Chinese locale.
make_chinese_locale() {
  has_chinese_locale && return 0
  install_system_packages locales
  if ! grep -qE '^[[:space:]]*zh_CN\.UTF-8[[:space:]]+UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'zh_CN.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
  has_chinese_locale
}

# Builds the web application pointed at the given service origin. A third argument "with-checks"
# adds the pages the end-to-end tests drive (web/checks/), which no build for users carries.
# The works' content origin is VYT_WORKS_ORIGIN when set; a build pointed at the stand-in on
# loopback gets the stand-in's content server, which the tests start on the next port.
build_web() {
  local api_base="$1" out="$2" checks="" works="${VYT_WORKS_ORIGIN:-}"
  [ "${3:-}" = with-checks ] && checks=1
  if [ -z "$works" ] && [[ "$api_base" =~ ^http://127\.0\.0\.1:([0-9]+)/*$ ]]; then
    works="http://127.0.0.1:$((BASH_REMATCH[1] + 1))"
  fi
  cd "$ROOT/web"
  (
    # The stand-in's pay page lives on its content server.
    if [ -n "$works" ]; then export VYT_WORKS_ORIGIN="$works" VYT_PAY_FRAME_SOURCES="${VYT_PAY_FRAME_SOURCES:-https: $works}"; fi
    VYT_API_BASE="$api_base" VYT_CHECK_PAGES="$checks" npx vite build --outDir "$out" --emptyOutDir --logLevel warn
  )
  cd "$ROOT"
}

# The web build the program packs, made from a browser build of the same settings: the program
# sends the page policy as a header, and WebKit given a second copy in the page showed a streamed
# reply only once it was complete, so the copy in each page goes. Nothing else differs.
desktop_dist() {
  local from="$1" to="$2"
  rm -rf "$to" && cp -a "$from" "$to" || return 1
  find "$to" -name '*.html' -exec sed -i '/<meta http-equiv="Content-Security-Policy"/d' {} + || return 1
  # A build's manifest (read by the first-screen bench) is no file the page loads.
  rm -rf "$to/.vite"
  ! grep -rlq 'http-equiv="Content-Security-Policy"' --include='*.html' "$to"
}

# Sets E2E_STANDIN_PORT, the loopback port test builds point at and the tests' stand-in listens on
# (its works' content server on the next one):
# as given, or else the port remembered in build/test-port while it is still free (so that the
# builds need not be redone), or else a free one. A run on the same machine at the same time
# (another clone) cannot take the same port: each run holds a lock on its port until it ends.
choose_test_port() {
  mkdir -p "$ROOT/build"
  if [ -n "${E2E_STANDIN_PORT:-}" ]; then
    echo "$E2E_STANDIN_PORT" >"$ROOT/build/test-port"
    export E2E_STANDIN_PORT
    return 0
  fi
  local locks="${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/vyt-test-ports-$(id -u)"
  mkdir -p -m 700 "$locks"
  if [ -L "$locks" ] || [ ! -O "$locks" ]; then
    echo "[setup] $locks is not this user's own folder; set E2E_STANDIN_PORT instead" >&2
    return 1
  fi
  local remembered="" port fd
  [ -f "$ROOT/build/test-port" ] && remembered="$(cat "$ROOT/build/test-port")"
  for port in $(node "$ROOT/scripts/ports.mjs" "$remembered"); do
    exec {fd}>>"$locks/$port.lock"
    # Held while this shell (or a process it started) keeps the descriptor open.
    if flock -n "$fd"; then
      echo "$port" >"$ROOT/build/test-port"
      export E2E_STANDIN_PORT="$port"
      return 0
    fi
    exec {fd}>&-
  done
  echo "[setup] found no free port for the stand-in; set E2E_STANDIN_PORT" >&2
  return 1
}

# The key pair that signs the update packages of the test builds (minisign, no password), made
# under build/ the first time and kept, so that later runs need not rebuild. Sets
# TEST_UPDATE_PUBKEY (the Base64 the build carries) and TEST_UPDATE_SECRET_KEY (its file).
make_test_update_key() {
  local dir="$ROOT/build/update-key"
  if [ ! -s "$dir/test.pub" ] || [ ! -s "$dir/test.key" ]; then
    rm -rf "$dir"
    mkdir -p -m 700 "$dir"
    minisign -G -W -p "$dir/test.pub" -s "$dir/test.key" -c "test update key" >/dev/null || return 1
  fi
  TEST_UPDATE_PUBKEY="$(base64 -w0 "$dir/test.pub")"
  export TEST_UPDATE_SECRET_KEY="$dir/test.key"
}

# Configures the build of the native tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# with the fuzz targets (clang, libFuzzer), in the given folder: the native unit tests and the fuzz
# targets only, never the program. Unoptimised, with line tables and assertions: -O1 took twice
# the compiling (a unit of the core tests 39 against 19 CPU s) to save the tests a minute of CPU; at
# -O0 the whole build took 306 CPU s (72 s at -j6) and its tests with the fuzz corpora 108 CPU s
# (60 s). Each library and each test executable is one unit: unoptimised, most of a unit's CPU is
# parsing json, GoogleTest and the standard library and generating their inline code, once per unit
# (the libraries and tests 224 CPU s in units of eight files, 123 in one unit each). lld links: GNU
# ld took three times its CPU for an ASan test executable (the core tests 14-15.5 against 4-5 CPU s).
configure_sanitized_build() {
  local build="$1"
  if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
    rm -rf "$build"
  fi
  CC=clang CXX=clang++ cmake -G Ninja -S "$ROOT/shell" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 -DVYT_TEST_UNITY_BATCH=0 \
    -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" \
    -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" \
    -DVYT_SANITIZE=ON -DVYT_FUZZ=ON -DVYT_BENCH=OFF -DVYT_PACKED_TESTS=OFF -DVYT_WEB_DIST="$ROOT/build/web-desktop"
}

# The targets of that build: the unit tests and the fuzz targets (shell/fuzz/*.cpp).
SANITIZED_TARGETS=(vyt_core_tests vyt_updater_tests vyt_platform_tests)
for _fuzz in "$ROOT"/shell/fuzz/*.cpp; do SANITIZED_TARGETS+=("vyt_fuzz_$(basename "$_fuzz" .cpp)"); done
unset _fuzz

# A cmake build with its progress in percent on one line (the percentages cmake prints) and its
# output in a log; a failed build shows the log's end and ends the script.
cmake_build_with_progress() { # tag, what is built, log, cmake --build arguments...
  local tag="$1" what="$2" log="$3" shown=-1 line percent status
  shift 3
  printf '[%s] building %s:' "$tag" "$what"
  set +o pipefail
  cmake --build "$@" 2>&1 | while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ "$line" =~ ^\[\ *([0-9]+)%\] ]]; then
      percent=$(( BASH_REMATCH[1] / 10 * 10 ))
      if (( percent > shown )); then shown=$percent; printf ' %s%%' "$percent"; fi
    fi
  done
  status=${PIPESTATUS[0]}
  set -o pipefail
  if [ "$status" -ne 0 ]; then
    printf ' failed\n'
    echo "[$tag] the build failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  printf ' done\n'
}

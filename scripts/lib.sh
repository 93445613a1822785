# Shared by the demo and test commands: installs what is missing, idempotently.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ROOT

APT_PACKAGES=(
  # browser tests and fonts for the Chinese interface
  chromium fonts-wqy-microhei fonts-noto-color-emoji curl
  # the native shell
  cmake g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  nlohmann-json3-dev libbrotli-dev libgtest-dev libgmock-dev
  # desktop tests: a display, a notification area, window automation and WebKit's driver
  xvfb trayer xdotool webkit2gtk-driver
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_system_packages() {
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "[setup] installing: ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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

install_all() {
  install_system_packages
  install_node_packages
}

# Builds the web application pointed at the given service origin.
build_web() {
  local api_base="$1" out="$2"
  cd "$ROOT/web"
  VYT_API_BASE="$api_base" npx vite build --outDir "$out" --emptyOutDir --logLevel warn
  cd "$ROOT"
}

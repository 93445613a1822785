#!/usr/bin/env bash
# Shoots the mended screens in a browser and in the program (both themes, the page at 1000×680,
# the largest 字体大小) into docs/screens/, as small palette PNGs. Not part of the test command.
#   scripts/shoot-fixed-screens.sh
# Needs what scripts/test.sh makes: the test web build (build/web-e2e) and the test build of the
# program (build/shell), both pointed at the stand-in port in build/test-port (or E2E_STANDIN_PORT).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
choose_test_port
OUT="$ROOT/docs/screens"
RAW="$(mktemp -d /tmp/vyt-fixed-screens-XXXXXX)"
trap 'rm -rf "$RAW"' EXIT
cd "$ROOT/e2e"
npx tsx visual/fixedScreens.ts "$RAW" "$ROOT/build/web-e2e"
VYT_SHELL_EXE="${VYT_SHELL_EXE:-$ROOT/build/shell/src/platform/linux/vyt-assistant}" \
  bash desktop/display.sh node --import tsx desktop/fixedScreens.ts "$RAW"
mkdir -p "$OUT"
rm -f "$OUT"/*.png
# 256 colours without dithering: flat interface colours stay exact, and a picture is a few
# tens of kilobytes instead of a few hundred.
for shot in "$RAW"/*.png; do
  convert "$shot" -dither None -colors 256 -define png:compression-level=9 -strip "PNG8:$OUT/$(basename "$shot")"
done
echo "$(ls "$OUT"/*.png | wc -l) pictures in $OUT ($(du -sh "$OUT" | cut -f1))"

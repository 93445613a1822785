#!/usr/bin/env bash
# Runs one fuzz target for longer than the test command's replay of its corpus:
#   bash scripts/fuzz.sh <target> [seconds]     (default 300; the targets: shell/fuzz/*.cpp)
# It builds the target (build/shell-sanitize, as the test command does) and fuzzes a working copy
# of the committed corpus in build/fuzz/<target>/corpus, so what it finds stays out of the
# repository until chosen; a crash or broken property is written as build/fuzz/<target>/crash-…
# (run the target on that file to see it again). FUZZ_JOBS runs that many fuzzers side by side
# (1 unless set), each at a low priority.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

target="${1:-}"
seconds="${2:-300}"
if [ -z "$target" ] || [ ! -f "$ROOT/shell/fuzz/$target.cpp" ]; then
  echo "usage: bash scripts/fuzz.sh <target> [seconds]; the targets:" >&2
  for f in "$ROOT"/shell/fuzz/*.cpp; do echo "  $(basename "$f" .cpp)" >&2; done
  exit 2
fi
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "seconds: a whole number, not $seconds" >&2; exit 2; }

install_system_packages "${DESKTOP_PACKAGES[@]}" libgtest-dev libgmock-dev minisign ninja-build clang libclang-rt-14-dev lld
build="$ROOT/build/shell-sanitize"
configure_sanitized_build "$build" >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "vyt_fuzz_$target"

work="$ROOT/build/fuzz/$target"
mkdir -p "$work/corpus"
cp -n "$ROOT/shell/fuzz/corpus/$target"/* "$work/corpus/" 2>/dev/null || true
jobs="${FUZZ_JOBS:-1}"
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
echo "[fuzz] $target for $seconds s, $jobs at a time; corpus $work/corpus"
cd "$work"
# An input that takes ten seconds or 2 GB is a finding as well.
exec nice -n 10 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  "${parallel[@]}" -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus"

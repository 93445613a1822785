#!/usr/bin/env bash
# Builds the web application against the stand-in, and the desktop program, and runs every bench.
# A bench that fails does not stop the others; the failed ones are listed at the end and the run
# exits non-zero. BENCH_ONLY=name[,name…] runs only the named benches (the builds they need still
# run); BENCH_RUNS sets the runs of the benches that take a median.
#
# --quick: each bench once at its smallest sizes, its figures printed but not judged, so that a
# bench that no longer starts shows at once. It installs and builds nothing: it takes the test
# command's builds (E2E_WEB_DIR, made with the check pages and the manifest, and build/shell) and
# its port (E2E_STANDIN_PORT). The test command runs it.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
QUICK=0
[ "${1:-}" = --quick ] && QUICK=1

failed=()
# Runs one bench from the given folder; a failure is noted, not fatal.
bench() {
  local name="$1" dir="$2"
  shift 2
  if [ -n "${BENCH_ONLY:-}" ] && [[ ",$BENCH_ONLY," != *",$name,"* ]]; then return 0; fi
  if [ "$QUICK" = 1 ]; then quick_bench "$name" "$dir" "$@" || failed+=("$name"); return 0; fi
  echo
  echo "=== $name"
  if ! (cd "$dir" && "$@"); then
    echo "=== $name FAILED"
    failed+=("$name")
  fi
}

# Quick benches run in runners of bench/quick.ts: one Node process each that imports bench after
# bench with one Chromium lent to them all. BENCH_JOBS runners (2 unless set, 1 below four cores,
# where a second one only adds its own Chromium and the contention of the rest) share the plan, each
# in a network namespace of its own where one can be made, so that each can have the stand-in on the
# one port the builds carry; each bench's output is printed whole, in the order of this file, once
# all have ended.
QUICK_NAMES=()
QUICK_LOGS="$ROOT/build/bench-quick"
ISOLATE=()
isolated() {
  if [ ${#ISOLATE[@]} -gt 0 ]; then
    "${ISOLATE[@]}" sh -c 'ip link set lo up && exec "$@"' sh "$@"
  else
    "$@"
  fi
}
# A bench of this file in the plan: its folder, its file and the variables its command line sets
# (the commands here are [env NAME=value…] npx tsx file.ts, or node [--flags] file.ts). One run by
# node loads the web's own modules into Node (and asks for Node's flags): it gets a process of its own.
quick_bench() {
  local name="$1" dir="$2" word file="" vars=() mode=import
  shift 2
  [ "${1:-}" = node ] && mode=process
  for word in "$@"; do
    case "$word" in
      env | npx | tsx | node | --*) ;;
      *=*) vars+=("$word") ;;
      *.ts) file="$(cd "$dir" && realpath "$word")" ;;
      *) echo "quick pass: cannot read the command of $name ($*)" >&2; return 1 ;;
    esac
  done
  [ -n "$file" ] || { echo "quick pass: no file in the command of $name" >&2; return 1; }
  QUICK_NAMES+=("$name")
  (IFS=$'\t'; echo "$name"$'\t'"$mode"$'\t'"$dir"$'\t'"$file${vars[*]+$'\t'${vars[*]}}") >>"$QUICK_LOGS/plan.tsv"
}
# The runners, until every bench is claimed: a runner whose bench never ended stops, and the
# benches it had not come to go to the next round. Each runner's CPU, its Chromium's among it, is
# printed with its wall time.
quick_run() {
  local round=0 claimed=-1 i
  mkdir -p "$QUICK_LOGS/claims"
  while [ "$(ls "$QUICK_LOGS/claims" | wc -l)" -lt "${#QUICK_NAMES[@]}" ] && [ "$(ls "$QUICK_LOGS/claims" | wc -l)" -gt "$claimed" ]; do
    claimed="$(ls "$QUICK_LOGS/claims" | wc -l)"
    round=$((round + 1))
    for ((i = 1; i <= BENCH_JOBS; i++)); do
      (
        start=$SECONDS
        # Every second runner from the plan's end. BENCH_ONLY is this script's: a bench reads its own.
        if (cd "$ROOT/bench" && isolated env -u BENCH_ONLY node --expose-gc --import tsx quick.ts "$QUICK_LOGS/plan.tsv" "$QUICK_LOGS" \
          $([ $((i % 2)) = 0 ] && echo --backward)) >"$QUICK_LOGS/runner-$round-$i.log" 2>&1
        then status=0; else status=$?; fi
        times >"$QUICK_LOGS/runner-$round-$i.times"
        echo "runner $round.$i: exit $status after $((SECONDS - start)) s (CPU $(awk 'NR == 2 { print $1 " user, " $2 " system" }' "$QUICK_LOGS/runner-$round-$i.times"))" >"$QUICK_LOGS/runner-$round-$i.status"
      ) &
    done
    wait
  done
}
quick_report() {
  quick_run
  local name
  for name in "${QUICK_NAMES[@]}"; do
    echo
    echo "=== $name"
    cat "$QUICK_LOGS/$name.log"
    echo "=== $name $(cat "$QUICK_LOGS/$name.status" 2>/dev/null || echo FAILED)"
    grep -q '^ran' "$QUICK_LOGS/$name.status" 2>/dev/null || failed+=("$name")
  done
  echo
  cat "$QUICK_LOGS"/runner-*.status
  # What a runner printed outside any bench (its own failure, above all).
  for name in "$QUICK_LOGS"/runner-*.log; do
    if [ -s "$name" ]; then echo "--- $(basename "$name")"; cat "$name"; fi
  done
}

if [ "$QUICK" = 1 ]; then
  export BENCH_QUICK=1
  : "${E2E_WEB_DIR:?names the web build of the test command}" "${E2E_STANDIN_PORT:?names the port that build points at}"
  PRODUCTION="$E2E_WEB_DIR"
  CHECKS="$E2E_WEB_DIR"
  rm -rf "$QUICK_LOGS" && mkdir -p "$QUICK_LOGS"
  # The form of namespace this machine allows, decided once (as root, or where user namespaces are).
  if unshare --net sh -c 'ip link set lo up' 2>/dev/null; then
    ISOLATE=(unshare --net)
  elif unshare --map-root-user --net sh -c 'ip link set lo up' 2>/dev/null; then
    ISOLATE=(unshare --map-root-user --net)
  fi
  BENCH_JOBS="${BENCH_JOBS:-$(($(nproc) >= 4 ? 2 : 1))}"
  # Without namespaces the benches would share the port: one at a time.
  [ ${#ISOLATE[@]} -gt 0 ] || BENCH_JOBS=1
else
  install_system_packages "${TEST_PACKAGES[@]}"
  install_node_packages
  # The port of the test builds, so that build/shell is shared with the test command.
  choose_test_port
  API="http://127.0.0.1:$E2E_STANDIN_PORT"
  PRODUCTION="$ROOT/build/web-bench"
  CHECKS="$ROOT/build/web-bench-checks"
  # One production build (what users get, with its manifest for the first-screen bench) and one
  # build with the check pages, which the viewer, preview and chat-markdown benches drive.
  VYT_BUILD_MANIFEST=1 build_web "$API" "$PRODUCTION"
  VYT_BUILD_MANIFEST=1 build_web "$API" "$CHECKS" with-checks
  # The desktop program's test build, as the desktop tests use it.
  cmake -S "$ROOT/shell" -B "$ROOT/build/shell" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVYT_API_BASE="$API" -DVYT_WORKS_ORIGIN="http://127.0.0.1:$((E2E_STANDIN_PORT + 1))" -DVYT_TEST_BUILD=ON >/dev/null
  cmake --build "$ROOT/build/shell" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-4}" >/dev/null
fi

B="$ROOT/bench"
# What the first screen loads, listed by chunk; fails when a later screen's code reaches it.
bench first-screen "$B" env E2E_WEB_DIR="$PRODUCTION" FIRST_SCREEN_CHECKS_DIR="$CHECKS" npx tsx first-screen.ts
# The sign-in route's bytes and the navigation to its form beside a bare page.
bench signin-route "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx signin-route.ts
# The desktop program's start-up and memory beside a bare WebKitGTK window.
bench shell-startup "$ROOT/e2e" npx tsx ../bench/shell-startup.ts
# The program's memory while the page saves a 100 MiB file in pieces.
bench page-save "$ROOT/e2e" npx tsx ../bench/page-save.ts
# How long the page's calls wait while it reads a 40 MiB file, on a quiet and on a loaded machine.
bench page-read "$ROOT/e2e" npx tsx ../bench/page-read.ts
# Verifying and installing an update package beside copying the same file.
bench update-install "$B" npx tsx update-install.ts
# The viewer's text renderer: a 600,000-character code file opened and searched.
bench viewer-code "$B" env VIEWER_WEB_DIR="$CHECKS" npx tsx viewer-code.ts
# A 300-page DOCX: time to the first page, longest main-thread task.
bench viewer-docx "$B" env E2E_WEB_DIR="$CHECKS" npx tsx viewer-docx.ts
# A 100,000-row workbook: first view, whole read, and paging through it while frames are drawn.
bench viewer-sheet "$B" env E2E_WEB_DIR="$CHECKS" npx tsx viewer-sheet.ts
# The first drawn page of a 300-page PDF beside a one-page one.
bench viewer-pdf "$B" env E2E_WEB_DIR="$CHECKS" npx tsx viewer-pdf.ts
# A ZIP bomb in the office viewer beside an ordinary document of the same size.
bench viewer-office "$B" env E2E_WEB_DIR="$CHECKS" npx tsx viewer-office.ts
# The PDF preview's canvas and renderer memory at 400 % beside 100 %, and its first page.
bench preview-pdf "$B" env E2E_WEB_DIR="$CHECKS" npx tsx preview-pdf.ts
# Listing a 10,000-entry ZIP, tar.gz and 7z in the preview modal.
bench preview-archive "$B" env E2E_WEB_DIR="$CHECKS" npx tsx preview-archive.ts
# A streaming markdown reply through the chat's markdown renderer: time per delta, long tasks.
bench chat-markdown "$B" env E2E_WEB_DIR="$CHECKS" npx tsx chat-markdown.ts
# A stored reply of one long run without spaces beside the same size in words, 30 KB to 1 MB: the
# time until the page answers and the longest task (BEFORE_WEB_DIR adds a build of older code).
bench chat-long-text "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx chat-long-text.ts
# Folding the agent's stream: cost per delta early and late, a 1,000-message load, heap.
bench conversation-fold "$B" node --expose-gc --import tsx conversation-fold.ts
# The usage dashboard: a year of 100 models beside a week, the chart library on demand, heap over 30 openings.
bench usage-dashboard "$B" env E2E_WEB_DIR="$CHECKS" npx tsx usage-dashboard.ts
# The knowledge graph at 500 and 5,000 nodes: first frame and the cost of a zoom frame.
bench knowledge-graph "$B" env E2E_WEB_DIR="$CHECKS" npx tsx knowledge-graph.ts
# 我的作品 with 10,000 works: the last page's append beside the first, the longest task on a Ctrl-click.
bench works-paging "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx works-paging.ts
# The chat page through the built application and the stand-in agent: streaming, start-up, heap.
bench chat-page "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx chat-page.ts
# A 16 MiB attachment sent inline beside an uploaded one: the longest task and when the upload's notice is drawn.
bench chat-inline-send "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx chat-inline-send.ts
# Its floor: what the browser's own WebSocket.send holds the main thread for one large message, and
# what is left of it when a worker owns the socket and the text is posted to it whole or in pieces.
bench websocket-send "$B" npx tsx websocket-send.ts
# The member center's order list: one countdown tick over 1,000 orders, and opening the list.
bench billing-orders "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx billing-orders.ts
# A two-hour meeting through the recorder: memory held after recording, peak through stop and finalize.
bench meeting-memory "$B" node --expose-gc --import tsx meeting-memory.ts
# The notification center with 5,000 notices: switching tabs and loading one more page.
bench notifications "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx notifications.ts
# The knowledge panel: a 2,000-entry folder opened and reloaded in a 20,000-entry workspace beside a
# 2,000-entry one, and the peak heap of a 200 MiB download, preview and save.
bench knowledge-tree "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx knowledge-tree.ts
# Every screen that reads a list, given 20,000 elements, and five given one 1 MB text field: the
# longest main-thread task and the time until the page answers, each screen capped at 30 s.
bench huge-lists "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx huge-lists.ts
# The settings screens' lists of 20,000 elements beside a list of 20, the floor of page and machine.
bench settings-lists "$B" env E2E_WEB_DIR="$PRODUCTION" npx tsx settings-lists.ts

[ "$QUICK" = 1 ] && quick_report
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "benches that failed (${#failed[@]}): ${failed[*]}"
  exit 1
fi
echo "every bench ran"

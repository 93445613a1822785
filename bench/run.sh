#!/usr/bin/env bash
# Builds the web application against the stand-in and prints the benchmark figures.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
install_system_packages "${TEST_PACKAGES[@]}"
install_node_packages
# The port of the test builds, so that build/shell is shared with the test command.
choose_test_port
export E2E_WEB_DIR="$ROOT/build/web-bench"
VYT_BUILD_MANIFEST=1 build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$E2E_WEB_DIR"
cd "$ROOT/bench"
npx tsx signin-route.ts
# What the first screen loads, and where the preview renderers' libraries went (the viewer's
# check page of a test build shows them while no screen uses the viewer).
export FIRST_SCREEN_CHECKS_DIR="$ROOT/build/web-bench-checks"
VYT_BUILD_MANIFEST=1 build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$FIRST_SCREEN_CHECKS_DIR" with-checks
cd "$ROOT/bench"
npx tsx first-screen.ts

# The viewer's text renderer: the longest main-thread task while a 600,000-character code file opens
# and is searched, through the viewer check page of a production build that carries the check pages.
export VIEWER_WEB_DIR="$ROOT/build/web-bench-checks"
build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$VIEWER_WEB_DIR" with-checks
cd "$ROOT/bench"
npx tsx viewer-code.ts

# A 300-page DOCX through the viewer's check page: time to the first page, longest main-thread task.
build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$ROOT/build/web-bench-checks" with-checks
cd "$ROOT/bench"
E2E_WEB_DIR="$ROOT/build/web-bench-checks" npx tsx viewer-docx.ts

# The desktop program's start-up against a bare web view (a test build, as the desktop tests use).
cmake -S "$ROOT/shell" -B "$ROOT/build/shell" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVYT_API_BASE="http://127.0.0.1:$E2E_STANDIN_PORT" -DVYT_TEST_BUILD=ON >/dev/null
cmake --build "$ROOT/build/shell" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
cd "$ROOT/e2e"
npx tsx ../bench/shell-startup.ts
# The program's memory while the page saves a 100 MiB file in pieces, and its web process's while
# the page reads a 40 MiB file (the same test build).
npx tsx ../bench/page-save.ts

# Verifying and installing an update package beside copying the same file (built above).
cd "$ROOT/bench"
npx tsx update-install.ts

# A 100,000-row workbook in the preview engine: first view, whole read, longest main-thread task.
export E2E_WEB_DIR="$ROOT/build/web-bench-checks"
build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$E2E_WEB_DIR" with-checks
cd "$ROOT/bench"
npx tsx viewer-sheet.ts

# Folding the agent's stream: cost per delta early and late in a turn, a 1,000-message load, heap.
cd "$ROOT/bench"
node --expose-gc --import tsx conversation-fold.ts

# The preview engine's benches run through the viewer's check page of a test build.
export E2E_WEB_DIR="$ROOT/build/web-bench-checks"
build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$E2E_WEB_DIR" with-checks
cd "$ROOT/bench"
# The time to the first drawn page of a 300-page PDF beside a one-page one.
npx tsx viewer-pdf.ts
# Opening a ZIP bomb in the office viewer beside an ordinary document of the same size.
npx tsx viewer-office.ts
# The PDF preview's peak canvas and renderer memory at 400 % beside 100 % on a 2x screen, and its
# time to the first page, through the preview check page (the build above).
npx tsx preview-pdf.ts
# Listing a 10,000-entry ZIP, tar.gz and 7z in the preview modal (the same build).
npx tsx preview-archive.ts
# A streaming markdown reply (50,000 tokens, 3,000 lines, code blocks) through the chat's markdown
# renderer on the blocks check page: time per delta at the start and at the end, long tasks.
npx tsx chat-markdown.ts

# The chat page through the built application and the stand-in agent: a 50,000-token reply streamed
# at 200 tokens/s over 300,000 tokens of history, start-up with 500 conversations, heap after a
# 10,000-message turn.
export E2E_WEB_DIR="$ROOT/build/web-bench"
build_web "http://127.0.0.1:$E2E_STANDIN_PORT" "$E2E_WEB_DIR"
cd "$ROOT/bench"
npx tsx chat-page.ts

#!/usr/bin/env bash
# The browser test of the simulator's page (page.test.mjs): the simulator
# (the host build's locksim) on the library's port with its page on a free
# one, headless Chromium on the page, zamrel.exe (x64, under Wine) as the
# front desk. Writes the page's picture to BUILD/locksim-page.png. It uses
# 127.0.0.1:10086: run it under the port lock (the Makefile does).
# Usage: tests/browser/run.sh [BUILD]   (default build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
build=${1:-build}
sim=$build/host/bin/locksim
tool=$build/x64/bin/zamrel.exe
for f in "$sim" "$tool"; do
  [ -f "$f" ] || { echo "test-browser: $f is missing: build first" >&2; exit 1; }
done
# playwright-core, from scripts/setup-agent.sh.
export NODE_PATH=$root/build/browser-test-tools/node_modules

source scripts/lib/locksim.sh
log=$build/browser-test-locksim.log
start_locksim "$sim" "$log" --script tests/browser/desk.txt --http 0

LOCKSIM_PAGE_URL=$locksim_page_url LOCKSIM_LOG=$log WINE_RUN=$root/scripts/wine-run ZAMREL_TOOL=$tool \
  SCREENSHOT=$build/locksim-page.png node --test tests/browser/page.test.mjs
echo "test-browser: the page's picture is in $build/locksim-page.png"

#!/usr/bin/env bash
# The local agent's tests: zamrel-agent.exe (packed by scripts/pack-agent.sh
# into build/agent-dist when its sources are newer) under Wine 64-bit against
# the simulator (the host build's locksim).
#   run.sh BUILD wine      agent.test.mjs, edges.test.mjs, deploy.test.mjs, msi.sh, then the load test (load.mjs)
#   run.sh BUILD browser   browser.test.mjs: a page in headless Chromium; lna.test.mjs: a public
#                          HTTPS page and Local Network Access
#   run.sh BUILD pack      only the packing, when the sources are newer (make
#                          build-agent, before the two stages that use it)
# They use 127.0.0.1:10086: run them under scripts/port-lock (the Makefile does).
# BUILD holds x64/bin/Zamrel.dll and host/bin/locksim.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
mode=${2:-wine}
packed="$root/build/agent-dist"
sim="$build/host/bin/locksim"
for f in "$sim" "$build/x64/bin/Zamrel.dll"; do
  [ -f "$f" ] || { echo "test-agent: $f is missing: build first" >&2; exit 1; }
done

# Set-up fetched the npm packages (make setup-agent); nothing is fetched here.
[ -d "$root/build/toolchains/agent/node_modules" ] && [ -d "$root/build/browser-test-tools/node_modules" ] ||
  { echo "test-agent: build/toolchains/agent or build/browser-test-tools is missing: 'make setup-agent' installs them" >&2; exit 1; }
exe="$packed/zamrel-agent.exe"
if [ ! -f "$exe" ] || [ -n "$(find "$root/agent" "$root/bindings/node/zamrel.js" "$root/scripts/pack-agent.sh" \
    "$build/x64/bin/Zamrel.dll" -newer "$exe" -not -path '*/node_modules/*' -print -quit)" ]; then
  bash "$root/scripts/pack-agent.sh" "$build" "$packed"
fi
[ "$mode" != pack ] || exit 0

# One wineserver for every run of the agent: the tests start it many times,
# some while another runs.
source "$root/scripts/lib/wine.sh"
wineserver_keep

work="$root/build/agent-test-$mode"
rm -rf "$work"
mkdir -p "$work"
export AGENT_DIR="$packed" LOCKSIM="$sim" WINE_RUN="$root/scripts/wine-run" WORK="$work"
export NODE_PATH="$root/build/browser-test-tools/node_modules"
cd "$root/tests/agent"
status=0
case "$mode" in
  wine)
    echo "== agent.test.mjs (zamrel-agent.exe under Wine, against the simulator)"
    node --test --test-reporter=spec agent.test.mjs || status=1
    echo "== edges.test.mjs (HTTP's edges, the agent's start, its log)"
    node --test --test-reporter=spec edges.test.mjs || status=1
    echo "== deploy.test.mjs (the log file, the configuration file, the windowless start)"
    node --test --test-reporter=spec deploy.test.mjs || status=1
    echo "== msi.sh (the MSI installed, started at a logon, upgraded and uninstalled, in a Wine prefix of its own)"
    BUILD="$build" bash msi.sh "$packed" "$work/msi" || status=1
    echo "== load.mjs (many requests at once for a while)"
    node load.mjs || status=1
    ;;
  browser)
    echo "== browser.test.mjs (a page on another origin calls the agent from headless Chromium)"
    node --test --test-reporter=spec browser.test.mjs || status=1
    echo "== lna.test.mjs (a public HTTPS page asks Chromium for Local Network Access to reach the agent)"
    node --test --test-reporter=spec lna.test.mjs || status=1
    ;;
  *) echo "test-agent: unknown mode $mode" >&2; exit 2 ;;
esac
[ "$status" -eq 0 ] || echo "test-agent ($mode): FAILED; logs in $work"
exit "$status"

#!/usr/bin/env bash
# The Node binding's tests. On Linux Node.js: node_operations_test.js, every
# operation through a stand-in for the library built from zamrel.h. Under
# Wine 64-bit with the Windows build of Node.js (scripts/lib/toolchains.sh),
# against the simulator: node_link_test.js, then
# node_misuse_test.js, then the binding's sample; then, with the simulator
# stopped, node_reopen_test.js, which is the lock service itself (a restart,
# Links in a worker_threads Worker). Takes the lock service
# port: run it under scripts/port-lock. Usage: run_node_tests.sh [BUILD]
# (BUILD holds x64/bin/Zamrel.dll and host/bin/locksim).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
source "$root/scripts/lib/toolchains.sh"
source "$root/scripts/lib/locksim.sh"
source "$root/scripts/lib/wine.sh"
source "$root/scripts/lib/check.sh"
run="$node_win_dir/run"
dll=$(windows_path "$build/x64/bin/Zamrel.dll")
delay_ms=300

rm -rf "$run"
mkdir -p "$run"
# In $run, the binding finds koffi and iconv-lite in $node_win_dir/node_modules.
cp "$root/bindings/node/zamrel.js" "$root/bindings/node/sample.js" "$here/node_link_test.js" \
  "$here/node_misuse_test.js" "$here/node_operations_test.js" "$here/node_reopen_test.js" "$run/"
cd "$run"

# The binding's dependencies are what the Windows Node.js's manifest pins and
# the tests run on.
check "bindings/node/package.json's dependencies are pinned alike for the Windows Node.js" \
  node -e 'const [binding, pinned] = process.argv.slice(1).map((file) => require(file).dependencies);
  const differ = Object.keys(binding).filter((name) => pinned[name] !== binding[name]);
  if (differ.length) { console.log("they differ on: " + differ.join(" ")); process.exit(1); }' \
  "$root/bindings/node/package.json" "$node_win_manifest/package.json"

echo "== node_operations_test.js (Linux Node.js, a stand-in for the library)"
code=0
node node_operations_test.js "$root/include/zamrel.h" zamrel.js >operations.log 2>&1 || code=$?
grep -v '^ok' operations.log || true
check "node_operations_test.js: exit code $code ($(grep -c '^ok' operations.log) checks ok)" test "$code" -eq 0

wineserver_keep  # one for the three programs
start_locksim "$build/host/bin/locksim" locksim.log --delay "$delay_ms" --chip 5A3C91E2

# under_wine WHAT LOG SCRIPT [ARGUMENT...]: the Windows Node.js runs SCRIPT
# (its output in SCRIPT.out); LOG, where the test writes its lines as it goes,
# shown under WHAT; it must end with exit code 0 and, unless LOG is the
# output, a line PASSED. A hang is ended by the timeout.
under_wine() {
  local what=$1 log=$2 script=$3 code=0
  shift 2
  wine_logged --timeout 300 "${script%.js}.out" "$node_win_exe" "$@" || code=$?
  echo "== $script ($what)"
  cat "$log" 2>/dev/null || { echo "no log; node said:"; cat "${script%.js}.out"; }
  if [ "$log" = "${script%.js}.out" ]; then
    check "$script: exit code $code" test "$code" -eq 0
  else
    check "$script: exit code $code, PASSED" test "$code" -eq 0 -a -n "$(grep -m1 '^PASSED' "$log" 2>/dev/null)"
  fi
}
under_wine "Link, its async calls and the event loop" link_test.log node_link_test.js "$dll" "$delay_ms" link_test.log
under_wine "closed Links, a dead worker, two Links, refused texts" misuse_test.log node_misuse_test.js "$dll" "$delay_ms" misuse_test.log
under_wine "the binding's sample" sample.out sample.js "$dll"

stop_locksim # the next program is the lock service itself
under_wine "no lock service, a restart, Links in a Worker" reopen_test.log node_reopen_test.js "$dll" reopen_test.log
check_finish "node binding"

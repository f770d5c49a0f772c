#!/usr/bin/env bash
# The C# binding under Wine 64-bit with the Windows .NET Core SDK
# (scripts/lib/dotnet.sh), against the
# simulator on the x64 DLL. Zamrel.cs, the sample and the tests, compiled by
# csharp/compile.sh into BUILD/csharp (make build-csharp), run with a
# runtimeconfig.json:
# LinkTest.cs (the link, calls made together, code page 936, misuse), the
# sample, LinkTest.cs --restart with the simulator stopped (the program is the
# lock service itself: not there at first, then restarted), and
# InterfaceDump.cs (the declarations by reflection, written to
# BUILD/csharp-tests/zamrel_cs_interface.json for the interface check).
# Takes the lock service port: run it under scripts/port-lock.
# Usage: run_csharp_tests.sh [BUILD]   (after compile.sh BUILD/csharp)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
run="$build/csharp-tests"
delay_ms=300

source "$root/scripts/lib/locksim.sh"
source "$root/scripts/lib/dotnet.sh"
source "$root/scripts/lib/check.sh"

[ -f "$build/csharp/LinkTest.dll" ] || { echo "run_csharp_tests: compile first: tests/kit/csharp/compile.sh $build/csharp" >&2; exit 1; }
rm -rf "$run"
cp -r "$build/csharp" "$run"
cp "$build/x64/bin/Zamrel.dll" "$run/"
cd "$run"

wineserver_keep  # one for the three programs
start_locksim "$build/host/bin/locksim" locksim.log --delay "$delay_ms" --chip 5A3C91E2

# A .NET crash under Wine can still end with exit code 0: each program's own
# output must say it went through.
# program LOG WHAT ARGUMENT...: dotnet ARGUMENTS with the output in LOG, shown
# under WHAT with the time it took; its exit code must be 0.
program() {
  local log=$1 what=$2 start=$SECONDS code=0
  shift 2
  dotnet_logged "$log" "$@" || code=$?
  echo "== $what in $((SECONDS - start)) s"
  cat "$log"
  check "$what: exit code $code" test "$code" -eq 0
}
all_passed() { tail -1 "$1" | grep -q '^csharp link test: all checks passed'; }

program link_test.log "LinkTest.cs (.NET Core $(basename "$dotnet_framework"), x64 DLL)" LinkTest.dll "$(windows_path "$run/locksim.log")"
check "LinkTest.cs: all checks passed" all_passed link_test.log

program sample.log "Sample.cs" ZamrelSample.dll
check "Sample.cs: the card erased (CardErase: 0)" grep -q '^CardErase: 0 ' sample.log

stop_locksim  # LinkTest --restart is the lock service itself
program restart_test.log "LinkTest.cs --restart (no lock service, then a restart)" LinkTest.dll --restart
check "LinkTest.cs --restart: all checks passed" all_passed restart_test.log

program dump.log "InterfaceDump.cs" InterfaceDump.dll ZamrelBinding.dll zamrel_cs_interface.json
check "InterfaceDump.cs: zamrel_cs_interface.json written" test -s zamrel_cs_interface.json

check_finish "csharp binding"

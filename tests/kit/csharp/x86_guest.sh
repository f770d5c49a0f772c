#!/usr/bin/env bash
# The C# binding on the x86 DLL, in the emulated guest of scripts/x86-guest
# (this machine's kernel runs no 32-bit code): the sample and LinkTest (also
# with --restart), as
# compiled by compile.sh (AnyCPU assemblies), on the 32-bit .NET Core runtime
# (scripts/lib/toolchains.sh) under 32-bit Wine,
# against the x86 locksim.exe inside the guest (its loopback is its own).
# scripts/x86-guest/run-tests.sh calls it on each side of the guest's run:
#   x86_guest.sh prepare SHARE COMPILED   puts the runtime, the assemblies and
#                                         the guest's job in SHARE/csharp
#   x86_guest.sh check SHARE              prints what they did; fails unless
#                                         both went through
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
source "$root/scripts/lib/toolchains.sh"
runtime=$dotnet_runtime_x86
framework=$(basename "$(ls -d "$runtime"/shared/Microsoft.NETCore.App/*/ | tail -1)")
share=$2/csharp

case $1 in
prepare)
  compiled=$3
  mkdir -p "$share"
  cp -r "$runtime" "$share/dotnet"
  for program in ZamrelBinding LinkTest ZamrelSample; do cp "$compiled/$program.dll" "$share/"; done
  for program in LinkTest ZamrelSample; do
    cat >"$share/$program.runtimeconfig.json" <<JSON
{ "runtimeOptions": { "tfm": "netcoreapp2.1",
                      "framework": { "name": "Microsoft.NETCore.App", "version": "$framework" } } }
JSON
  done
  cp "$root/tests/kit/csharp/x86_guest_job.sh" "$share/job.sh"
  ;;
check)
  # As on the host, a .NET crash under Wine can end with exit code 0: each
  # program's own output must say it went through.
  source "$root/scripts/lib/check.sh"
  out=$share/out
  # program NAME WHAT: shows NAME.log with WHAT; its exit code must be 0.
  program() {
    echo "===== csharp: $2 (.NET Core $framework x86, x86 DLL), exit code and seconds: $(cat "$out/$1.rc" 2>/dev/null) ====="
    cat "$out/$1.log" 2>/dev/null || true
    local code
    code=$(cut -d' ' -f1 "$out/$1.rc" 2>/dev/null) || code="none (no $1.rc)"
    check "$2: exit code $code" test "$code" = 0
  }
  all_passed() { tail -1 "$1" 2>/dev/null | grep -q '^csharp link test: all checks passed'; }
  program sample Sample.cs
  check "Sample.cs: the card erased (CardErase: 0)" grep -q '^CardErase: 0 ' "$out/sample.log"
  program link_test LinkTest.cs
  check "LinkTest.cs: all checks passed" all_passed "$out/link_test.log"
  program restart_test "LinkTest.cs --restart"
  check "LinkTest.cs --restart: all checks passed" all_passed "$out/restart_test.log"
  check_finish "csharp binding on x86"
  ;;
esac

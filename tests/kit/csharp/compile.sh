#!/usr/bin/env bash
# Compiles the C# binding (ZamrelBinding.dll), its sample (ZamrelSample.dll),
# LinkTest.cs and InterfaceDump.cs into OUT with the Windows .NET Core SDK's
# C# compiler (csc.dll, under Wine 64-bit: scripts/lib/dotnet.sh), against the
# shared framework's assemblies (no NuGet restore), each with a
# runtimeconfig.json. AnyCPU assemblies: the x64
# run (run_csharp_tests.sh) and the x86 guest run the same ones, compiled once
# by make build-csharp into BUILD/csharp.
# Usage: compile.sh OUT
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
out=$1
source "$root/scripts/lib/dotnet.sh"
wineserver_keep  # one for the four compiles

# compile OUTPUT [csc options and sources]
compile() {
  dotnet_csc "$1.csc.log" "$@" || { echo "csc failed for $1:"; cat "$1.csc.log"; exit 1; }
}

rm -rf "$out"
mkdir -p "$out"
cp "$root/bindings/csharp/Zamrel.cs" "$root/bindings/csharp/Sample.cs" \
   "$root/tests/kit/csharp/LinkTest.cs" "$root/tests/kit/csharp/InterfaceDump.cs" "$out/"
cd "$out"
start=$SECONDS
# The binding as a library of its own (not Zamrel.dll: that is the DLL).
compile ZamrelBinding.dll -target:library Zamrel.cs
compile LinkTest.dll -r:ZamrelBinding.dll LinkTest.cs
compile ZamrelSample.dll -r:ZamrelBinding.dll Sample.cs
compile InterfaceDump.dll InterfaceDump.cs
echo "== compiled Zamrel.cs, LinkTest.cs, Sample.cs, InterfaceDump.cs with csc.dll ($(basename "$(dirname "$(dirname "$(dirname "$dotnet_csc_dll")")")") SDK) in $((SECONDS - start)) s"

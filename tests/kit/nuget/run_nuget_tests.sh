#!/usr/bin/env bash
# The NuGet package in FEED, made by scripts/pack-nuget.sh from BUILD's DLLs
# as `make dist` makes it (make test-kit-guide packs it), then:
# - read: check_package.py (its files, each native DLL's width, the
#   documentation of every public member as the packed binding lists them,
#   the targets, the nuspec), and that it notices a package whose two DLLs
#   are swapped, and other faults put into copies;
# - in a .NET Framework project with packages.config, restored and built
#   with Debian's nuget and Mono's xbuild (run_packages_config.sh);
# - taken as a program takes it, with the .NET SDK under Wine 64-bit: a
#   PackageReference restored from the feed into an empty package folder,
#   built, and run from the package folder (the build's deps.json names the
#   package's files: the AnyCPU program, 64-bit here, loads
#   runtimes/win-x64/native/Zamrel.dll of the package), then published and run
#   from the publish folder alone (the package folder removed) against the
#   simulator (run_consumer.sh, under the port lock).
# Usage: run_nuget_tests.sh BUILD FEED
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "$1" && pwd)
feed=$(cd "$2" && pwd)
run="$build/nuget-test"

source "$root/scripts/lib/release.sh"
source "$root/scripts/lib/dotnet.sh"
source "$root/scripts/lib/check.sh"
version=$(release_version)
wineserver_keep  # one for the build, the publish and the consumer's runs

# A fresh package folder: a Zamrel of the same version restored before must
# not stand in for the one packed now.
export NUGET_PACKAGES
NUGET_PACKAGES=$(windows_path "$run/packages")

rm -rf "$run"
mkdir -p "$run/consumer"
package="$feed/Zamrel.$version.nupkg"
[ -f "$package" ] || { check_fail "no package $package"; check_finish "nuget package"; }

# The packed binding's public types and members, by documentation ID, for
# check_package.py to find in the documentation file (DocIds.cs on Mono).
python3 -c 'import sys, zipfile; open(sys.argv[2], "wb").write(zipfile.ZipFile(sys.argv[1]).read("lib/netstandard2.0/ZamrelBinding.dll"))' \
  "$package" "$run/ZamrelBinding.dll"
mcs -warnaserror -out:"$run/DocIds.exe" "$here/DocIds.cs" >"$run/DocIds.log" 2>&1 \
  && mono "$run/DocIds.exe" "$run/ZamrelBinding.dll" >"$run/public-members.txt" 2>>"$run/DocIds.log" \
  || { check_fail "DocIds.cs did not list the binding's public members" "$run/DocIds.log"; check_finish "nuget package"; }

check "check_package.py: the package as packed" python3 "$here/check_package.py" "$package" "$version" "$build" "$run/public-members.txt"

# The check must see the most likely slip, the two widths swapped.
python3 - "$package" "$run/swapped.nupkg" <<'PY'
import sys, zipfile
source, target = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2], "w")
swap = {"runtimes/win-x86/native/Zamrel.dll": "runtimes/win-x64/native/Zamrel.dll"}
swap.update({b: a for a, b in swap.items()})
for name in source.namelist():
    target.writestr(swap.get(name, name), source.read(name))
target.close()
PY
python3 "$here/check_package.py" "$run/swapped.nupkg" "$version" "$build" "$run/public-members.txt" >"$run/swapped.log" || true
check_noticed "the two DLLs swapped (x86)" 'FAIL runtimes/win-x86/native/Zamrel.dll: PE machine 0x8664' "$run/swapped.log"
check_noticed "the two DLLs swapped (x64)" 'FAIL runtimes/win-x64/native/Zamrel.dll: PE machine 0x14c' "$run/swapped.log"

# More faults put into copies, each noticed by check_package.py in its own
# words: NAME|words of a FAIL line|a Python statement on the package's files
# (a dict of name to bytes).
faults=(
  "the documentation file left out|lacks lib/netstandard2.0/ZamrelBinding.xml|del files['lib/netstandard2.0/ZamrelBinding.xml']"
  "a method's documentation left out|M:Zamrel.ZamrelLink.OpenAsync: not documented|import re; x = 'lib/netstandard2.0/ZamrelBinding.xml'; files[x] = re.sub(rb'<member name=\"M:Zamrel.ZamrelLink.OpenAsync\">.*?</member>', b'', files[x], flags=re.S)"
  "a parameter's documentation left out|IssueGuestCardAsync(System.String,System.String,System.Int32): parameters documented|import re; x = 'lib/netstandard2.0/ZamrelBinding.xml'; files[x] = re.sub(rb'<param name=\"checkOut\">.*?</param>', b'', files[x], count=1, flags=re.S)"
  "the readme left out|nuspec readme|del files['README.md']"
  "the targets left out|lacks build/Zamrel.targets|del files['build/Zamrel.targets']"
)
for i in "${!faults[@]}"; do
  IFS='|' read -r name words change <<<"${faults[$i]}"
  python3 "$here/package_with_fault.py" "$package" "$run/fault-$i.nupkg" "$change"
  python3 "$here/check_package.py" "$run/fault-$i.nupkg" "$version" "$build" "$run/public-members.txt" >"$run/fault-$i.log" || true
  grep -A12 '^FAIL ' "$run/fault-$i.log" >"$run/fault-$i.fails" || true
  check_noticed "$name" "$words" "$run/fault-$i.fails"
done

# The package in a .NET Framework project with packages.config (Mono's
# xbuild, Debian's nuget): build/Zamrel.targets puts the DLLs in the output.
check "the package in a project with packages.config (above)" bash "$here/run_packages_config.sh" "$build" "$package"

# Restore from the feed alone (no other source), build, publish.
cp "$here/PackageConsumer.csproj" "$here/PackageConsumer.cs" "$run/consumer/"
cat >"$run/consumer/NuGet.Config" <<XML
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
    <add key="zamrel-dist" value="$(windows_path "$feed")" />
  </packageSources>
</configuration>
XML
start=$SECONDS
for step in build publish; do
  if ! (cd "$run/consumer" && dotnet_logged "$run/$step.log" "$step" -nologo -v:m -c Release -nodeReuse:false \
          -p:UseSharedCompilation=false -p:ZamrelVersion="$version"); then
    check_fail "dotnet $step of the consumer:" "$run/$step.log"; check_finish "nuget package"
  fi
done
echo "== PackageConsumer restored from the feed, built and published in $((SECONDS - start)) s"

# What the build's deps.json tells the .NET host: both widths, by runtime.
if python3 - "$run/consumer/bin/Release/netcoreapp2.2/PackageConsumer.deps.json" "$version" >"$run/deps.log" <<'PY'; then
import json, sys
deps = json.load(open(sys.argv[1], encoding="utf-8-sig"))
library = next(v for t in deps["targets"].values() for k, v in t.items() if k == "Zamrel/" + sys.argv[2])
found = {path: (asset.get("rid"), asset.get("assetType")) for path, asset in library.get("runtimeTargets", {}).items()}
wanted = {"runtimes/win-x86/native/Zamrel.dll": ("win-x86", "native"),
          "runtimes/win-x64/native/Zamrel.dll": ("win-x64", "native")}
ok = found == wanted and list(library.get("runtime", {})) == ["lib/netstandard2.0/ZamrelBinding.dll"]
print(f"Zamrel's runtime {list(library.get('runtime', {}))}, native by runtime {found}")
sys.exit(0 if ok else 1)
PY
  check_ok "deps.json: $(cat "$run/deps.log")"
else
  check_fail "deps.json: $(cat "$run/deps.log")"
fi

check "PackageConsumer against the simulator (above)" "$root/scripts/port-lock" bash "$here/run_consumer.sh" "$build" "$version"
check_finish "nuget package"

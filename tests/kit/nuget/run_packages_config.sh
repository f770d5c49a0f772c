#!/usr/bin/env bash
# The NuGet package in a .NET Framework project of the old kind, which takes
# it through packages.config (packages-config/FrontDesk.csproj, as Visual
# Studio leaves it after installing the package), as far as this machine
# goes: Debian's nuget (NuGet 2.8 on Mono) restores the package from a folder
# holding it alone (no other source, a home of its own), and Mono's xbuild
# builds the project for AnyCPU, AnyCPU with "Prefer 32-bit", x86 and x64.
# The package's build/Zamrel.targets must leave in each output folder
# x86\Zamrel.dll and x64\Zamrel.dll (where ZamrelNativeLoader looks), and
# Zamrel.dll beside the program for a program of one width: the DLL of that
# width (PE machine), the very bytes of the build's. The program is not run:
# no .NET Framework here. Then copies of the package with a fault put in (the
# targets left out, the targets' two DLLs swapped): each must be noticed.
# Usage: run_packages_config.sh BUILD PACKAGE
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
package=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
version=$(basename "$package" .nupkg)
version=${version#Zamrel.}
work="$build/nuget-test/packages-config"
rm -rf "$work"
mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"  # no one's NuGet settings, none written elsewhere
mkdir -p "$HOME"
source "$(cd "$here/../../.." && pwd)/scripts/lib/check.sh"

# solution FOLDER PACKAGE: FOLDER/packages restored from a feed of PACKAGE
# alone; FOLDER/<variant>/ a copy of the project for each build below.
solution() {
  mkdir -p "$1/feed"
  cp "$2" "$1/feed/Zamrel.$version.nupkg"
  for variant in AnyCPU AnyCPU-Prefer32Bit x86 x64; do
    mkdir -p "$1/$variant"
    sed "s/@VERSION@/$version/g" "$here/packages-config/FrontDesk.csproj" >"$1/$variant/FrontDesk.csproj"
    sed "s/@VERSION@/$version/g" "$here/packages-config/packages.config" >"$1/$variant/packages.config"
    cp "$here/packages-config/Program.cs" "$1/$variant/"
  done
  (cd "$1/AnyCPU" && timeout 300 nuget install packages.config -OutputDirectory ../packages -Source "$1/feed" -NonInteractive) \
    >"$1/restore.log" 2>&1
}

# xbuild_variant FOLDER VARIANT: builds FOLDER/VARIANT; prints its output folder.
xbuild_variant() {
  local platform=${2%%-*} options=()
  [ "$2" = AnyCPU-Prefer32Bit ] && options=(/p:Prefer32Bit=true)
  (cd "$1/$2" && timeout 300 xbuild /nologo /v:minimal /p:Configuration=Release /p:Platform="$platform" "${options[@]}" FrontDesk.csproj) \
    >"$1/$2.log" 2>&1
}

# check_output FOLDER VARIANT OUTPUT BESIDE: FOLDER/VARIANT/OUTPUT holds the
# program, the binding, x86/ and x64/Zamrel.dll, and Zamrel.dll of width
# BESIDE (none: no Zamrel.dll) beside the program, each the build's own.
# Prints what it found, or its problems; fails on a problem.
check_output() {
  python3 - "$1/$2/$3" "$build" "$4" "$2: $3" <<'PY'
import sys
from pathlib import Path
output, build, beside, label = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3], sys.argv[4]
MACHINE = {"x86": 0x14C, "x64": 0x8664}

def machine(data):
    pe = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[pe + 4:pe + 6], "little") if data[pe:pe + 4] == b"PE\0\0" else None

wanted = {f"{arch}/Zamrel.dll": arch for arch in MACHINE}
if beside != "none":
    wanted["Zamrel.dll"] = beside
found = sorted(str(p.relative_to(output)) for p in output.rglob("Zamrel.dll"))
problems = []
if found != sorted(wanted):
    problems.append(f"Zamrel.dll at {found}, wanted {sorted(wanted)}")
for name, arch in wanted.items():
    path = output / name
    if path.is_file():
        data = path.read_bytes()
        if machine(data) != MACHINE[arch] or data != (build / arch / "bin" / "Zamrel.dll").read_bytes():
            problems.append(f"{name} is not the {arch} DLL of the build (PE machine {machine(data):#x})")
for name in ("FrontDesk.exe", "ZamrelBinding.dll"):
    if not (output / name).is_file():
        problems.append(f"no {name}")
layout = ", ".join(f"{n} ({wanted[n]})" for n in sorted(wanted))
print(f"xbuild {label}: " + (f"FrontDesk.exe, ZamrelBinding.dll, {layout}" if not problems else "; ".join(problems)))
sys.exit(1 if problems else 0)
PY
}

echo "== nuget $(dpkg-query -W -f='${Version}' nuget) and xbuild $(dpkg-query -W -f='${Version}' mono-xbuild) (Debian): FrontDesk.csproj with packages.config"
if solution "$work/solution" "$package"; then
  check_ok "nuget install packages.config: Zamrel $version from the feed alone into packages/Zamrel.$version"
else
  check_fail "nuget install packages.config" "$work/solution/restore.log"; check_finish "packages.config"
fi

# VARIANT|OUTPUT FOLDER|the DLL beside the program (none, x86 or x64)
variants=(
  "AnyCPU|bin/Release|none"
  "AnyCPU-Prefer32Bit|bin/Release|x86"
  "x86|bin/x86/Release|x86"
  "x64|bin/x64/Release|x64"
)
for entry in "${variants[@]}"; do
  IFS='|' read -r variant output beside <<<"$entry"
  if ! xbuild_variant "$work/solution" "$variant"; then
    check_fail "xbuild FrontDesk.csproj ($variant)" "$work/solution/$variant.log"
  elif check_output "$work/solution" "$variant" "$output" "$beside" >"$work/$variant.check"; then
    check_ok "$(cat "$work/$variant.check")"
  else
    check_fail "$(cat "$work/$variant.check")"
  fi
done

# Faults put into copies of the package, each noticed: NAME|what the
# x86 build's log or check says|a Python statement on the package's files
# (a dict of name to bytes).
faults=(
  "build/Zamrel.targets left out|references NuGet package(s) that are missing|del files['build/Zamrel.targets']"
  "the targets' two DLLs swapped|is not the x86 DLL of the build|t = files['build/Zamrel.targets']; files['build/Zamrel.targets'] = t.replace(b'win-x86', b'WIN').replace(b'win-x64', b'win-x86').replace(b'WIN', b'win-x64')"
)
for i in "${!faults[@]}"; do
  IFS='|' read -r name words change <<<"${faults[$i]}"
  copy="$work/fault-$i"
  python3 "$here/package_with_fault.py" "$package" "$copy.nupkg" "$change"
  solution "$copy" "$copy.nupkg" || { check_fail "nuget install of the copy ($name)" "$copy/restore.log"; continue; }
  { xbuild_variant "$copy" x86 && check_output "$copy" x86 bin/x86/Release x86; } >"$copy/check.log" 2>&1 || true
  check_noticed "$name" "$words" "$copy/check.log" "$copy/x86.log"
done
check_finish "packages.config"

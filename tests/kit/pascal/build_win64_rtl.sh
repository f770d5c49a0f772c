#!/usr/bin/env bash
# Builds the Free Pascal units a Win64 console program of ours needs (System,
# SysInit, FPIntRes, ObjPas, UUChar for Delphi-Unicode mode, SysUtils and
# what it uses: Windows, SysConst, WinDirs) from Debian's fpc-source, since
# Debian ships the compiler's units for Linux only. Cached: a second run with
# the same compiler and this same list of units does nothing.
# Usage: build_win64_rtl.sh DIR   (then compile with -n -Twin64 -FuDIR)
set -euo pipefail
dir=$1
version=$(fpc -iV)
src=/usr/share/fpcsrc/$version/rtl
units="win64/system objpas/objpas win64/sysinit inc/fpintres inc/uuchar win/sysutils"
stamp="$dir/built"
built() { [ "$(cat "$stamp" 2>/dev/null)" = "fpc $version: $units" ]; }
built && exit 0
mkdir -p "$(dirname "$dir")"
exec 9>"$dir.lock"
flock 9  # two runs at once: the second waits and finds the units built
built && exit 0
[ -f "$src/win64/system.pp" ] || { echo "no Free Pascal sources in $src: install fpc-source" >&2; exit 1; }

tmp="$dir.tmp"
rm -rf "$tmp"
mkdir -p "$tmp"
# -n: not the Linux unit paths of /etc/fpc.cfg. The include and unit folders
# are those of the RTL's own Win64 makefile (rtl/win64/Makefile.fpc).
fpc_win64=(fpc -n -Twin64 -Px86_64 -FU"$tmp" -Fu"$tmp"
  -Fi"$src/inc" -Fi"$src/x86_64" -Fi"$src/win" -Fi"$src/win64" -Fi"$src/win/wininc"
  -Fi"$src/objpas" -Fi"$src/objpas/sysutils" -Fi"$src/objpas/classes"
  -Fu"$src/inc" -Fu"$src/x86_64" -Fu"$src/win" -Fu"$src/win64" -Fu"$src/win/wininc" -Fu"$src/objpas")
compile() {
  "${fpc_win64[@]}" "$@" >>"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; exit 1; }
}
for unit in $units; do
  if [ "$unit" = win64/system ]; then
    compile -Us -Sg "$src/$unit.pp"  # the System unit as such, with its own syntax
  else
    compile "$src/$unit.pp"
  fi
done
echo "fpc $version: $units" >"$tmp/built"
rm -rf "$dir"
mv "$tmp" "$dir"
echo "Free Pascal $version Win64 units built in $dir"

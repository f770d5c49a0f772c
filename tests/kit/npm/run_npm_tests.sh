#!/usr/bin/env bash
# The Node binding's npm package, made and used as an integrator would:
# scripts/pack-npm.sh packs it from BUILD's DLLs; npm installs the tarball
# into a fresh folder, offline (the Windows variants of its dependencies,
# from the project's npm cache, filled by scripts/setup-node-win.sh);
# on Linux Node.js, the installed package's manifest and files, and its
# zamrel.d.ts against its zamrel.js (check_declarations.js, which must also
# notice faults put into a copy); tsc compiles a typed program using it
# (usage.ts); under Wine 64-bit with the Windows Node.js, package_check.js
# and the package's own sample against the simulator, no DLL path given.
# Takes the lock service port: run it under scripts/port-lock.
# Usage: run_npm_tests.sh [BUILD]   (BUILD holds x64/bin, x86/bin, host/bin)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tools="$root/build/npm-test-tools"     # typescript, @types/node (scripts/setup-node-win.sh)
work="$root/build/npm-test"
app="$work/front-desk"

source "$root/scripts/lib/toolchains.sh"
source "$root/scripts/lib/locksim.sh"
source "$root/scripts/lib/wine.sh"
source "$root/scripts/lib/npm.sh"
source "$root/scripts/lib/check.sh"

rm -rf "$work"
mkdir -p "$app"

echo "== scripts/pack-npm.sh"
bash "$root/scripts/pack-npm.sh" "$build" "$work/dist"
tarball=$(echo "$work"/dist/zamrel-*.tgz)
tar tzf "$tarball" | LC_ALL=C sort

echo "== npm install $(basename "$tarball") into a fresh folder (offline)"
printf '{ "name": "front-desk", "version": "1.0.0", "private": true }\n' >"$app/package.json"
# --os/--cpu: the Windows variants on this Linux machine (koffi's win32-x64
# part); --force takes packages made for another platform; --ignore-scripts
# skips koffi's build step. Offline: its dependencies come from the project's
# npm cache, which set-up filled (scripts/setup-node-win.sh).
npm_offline_install "$app" "$work/install.log" "$tarball" -- --os=win32 --cpu=x64 --force --ignore-scripts
ls "$app/node_modules" "$app/node_modules/@koromix"

echo "== the installed package (Linux Node.js)"
check "the installed package (above)" node "$here/check_installed.js" "$app" "$root/include/zamrel.h" "$build" "$node_win_dir/package-lock.json"

echo "== zamrel.d.ts against zamrel.js (Linux Node.js)"
installed="$app/node_modules/zamrel"
check "zamrel.d.ts declares zamrel.js (above)" node "$here/check_declarations.js" "$tools" "$installed/zamrel.js"

# Each fault put into a copy of the declarations must be noticed by name:
# sed expression | what the check must print.
notices=(
  '/^  readCardId(): /d|Link.readCardId: a method, not declared'
  's/checkOut: string, generation/checkout: string, generation/|Link.issueGuestCard(lockNo: string, checkout: string'
  's/^  buzzer(beep?: number)/  buzzer(beep: number)/|Link.buzzer(beep: number): zamrel.js takes (beep?: number)'
  's/^  open(): Promise<Status>/  open(): Promise<Reply>/|Link.open: resolves with Reply'
  's/^export declare const FAILED: 10;/export declare const FAILED: 11;/|FAILED: declared 11, is 10'
  '/^export declare function defaultDllPath/d|export defaultDllPath: not declared'
  's/^  private closing;//|Link.closing: a field, not declared'
  's/cardHexStr: InText, lockNo: OutText/cardHexStr: InText, lockNo: InText/|Functions.GetGuestLockNoByCardDataStr: declared'
)
faulty=()
for i in "${!notices[@]}"; do
  expression=${notices[$i]%%|*}
  faulty+=("$work/faulty-$i.d.ts")
  sed "$expression" "$installed/zamrel.d.ts" >"${faulty[$i]}"
done
# One run for all the copies, each one's lines after "### FILE" (it fails,
# as it must: each copy is checked below).
node "$here/check_declarations.js" "$tools" "$installed/zamrel.js" "${faulty[@]}" >"$work/notices.log" 2>&1 || true
for i in "${!notices[@]}"; do
  expression=${notices[$i]%%|*} expected=${notices[$i]#*|}
  # Its FAIL lines for this copy, and those after them.
  awk -v file="${faulty[$i]}" '/^### / { inside = ($2 == file); next } inside' "$work/notices.log" \
    | sed -n '/^FAIL /,$p' >"$work/notice-$i.log"
  if cmp -s "$installed/zamrel.d.ts" "${faulty[$i]}"; then
    check_fail "the fault $expression changed nothing in zamrel.d.ts"
  else
    check_noticed "$expression" "$expected" "$work/notice-$i.log"
  fi
done

echo "== tsc --noEmit --strict usage.ts"
cp "$here/usage.ts" "$app/"
tsc_usage() {
  (cd "$app" && node "$tools/node_modules/typescript/bin/tsc" --noEmit --strict --target es2022 \
    --module nodenext --moduleResolution nodenext --typeRoots "$tools/node_modules/@types" --types node usage.ts)
}
check "usage.ts compiled (typescript $(node -p "require('$tools/node_modules/typescript').version"))" tsc_usage

# A hang is ended by the timeout.
wineserver_keep  # one for the two programs
under_wine() { # LOG SCRIPT [ARGUMENT...]: the Windows Node.js in the app's folder
  local log=$1
  shift
  (cd "$app" && wine_logged --timeout 300 "$log" "$node_win_exe" "$@")
}
echo "== package_check.js (Windows Node.js under Wine 64-bit)"
cp "$here/package_check.js" "$app/"
code=0
under_wine "$work/package_check.out" package_check.js "$(windows_path "$build/x64/bin/Zamrel.dll")" package_check.log || code=$?
cat "$app/package_check.log" 2>/dev/null || { echo "no log; node said:"; cat "$work/package_check.out"; }
check "package_check.js: exit code $code, its log written" test "$code" -eq 0 -a -f "$app/package_check.log"

start_locksim "$build/host/bin/locksim" "$work/locksim.log"
echo "== node node_modules/zamrel/sample.js (no DLL path; under Wine against the simulator)"
code=0
under_wine "$work/sample.log" node_modules/zamrel/sample.js || code=$?
cat "$work/sample.log"
check "sample.js: exit code $code" test "$code" -eq 0
check "the sample named the package's x64 DLL" \
  grep -qF "Zamrel.dll: $(windows_path "$app/node_modules/zamrel/x64/Zamrel.dll") version Velkor-20250108-5555" "$work/sample.log"

check_finish "npm package"

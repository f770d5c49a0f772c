#!/usr/bin/env bash
# Runs the x86 build's Windows tests, as its ctest lists them (label guest:
# cmake/ZamrelTests.cmake, scripts/x86-guest/test-list.py), and a start-up
# check of the 32-bit demo in the emulated guest, prints each program's output
# and exits 0 only if all passed. The guest image is built first if missing.
# Usage: run-tests.sh BUILD_DIR [OUTDIR [CSHARP]]
#   BUILD_DIR: the x86 build (its bin folder is what the guest receives).
#   OUTDIR (default build/x86-guest) keeps the logs, and lockdemo.png: the
#   guest's display while the demo was up.
#   CSHARP: the C# binding's compiled tests (tests/kit/csharp/compile.sh), run
#   in the same boot on the 32-bit .NET Core runtime.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
bin=$build/bin
share=${2:-$here/../../build/x86-guest}
csharp=${3:-}
csharp_job=$here/../../tests/kit/csharp/x86_guest.sh

rm -rf "$share"
mkdir -p "$share/bin"
share=$(cd "$share" && pwd)
python3 "$here/test-list.py" "$build" "$share/tests.list"

# Cold, the image takes 9-13 minutes; reused, a moment. The limits here and
# below are several times what a run takes, so only a hang meets them.
timeout 1800 "$here/build-image.sh" "$share/image-path"
image=$(cat "$share/image-path")
[ -f "$image/rootfs.img" ] || { echo "x86-guest: no image at '$image'" >&2; exit 1; }
cp -r "$bin/." "$share/bin/"
cp "$here/guest-tests.sh" "$share/job.sh"
[ -z "$csharp" ] || bash "$csharp_job" prepare "$share" "$csharp"

echo "x86-guest: running $(cut -f1 "$share/tests.list" | tr '\n' ' ')$([ -n "$csharp" ] && echo '+ the C# binding ')$([ -f "$bin/lockdemo.exe" ] && echo '+ lockdemo.exe start-up')"
started=$SECONDS
rc=0
ZAMREL_GUEST_TIMEOUT=${ZAMREL_GUEST_TIMEOUT:-1500} "$here/boot.sh" "$image" "$share" || rc=$?
echo "x86-guest: the guest ran for $((SECONDS - started)) s"

# Every program's own output, then a summary line each.
summary=()
passed=0 failed=0
for log in "$share"/out/*.log; do
  [ -f "$log" ] || continue
  name=$(basename "$log" .log)
  echo "===== $name (x86, 32-bit Wine) ====="
  cat "$log"
  if [ -f "$share/out/$name.rc" ]; then
    read -r code secs lane note <"$share/out/$name.rc"
    if [ "$code" = 0 ] && [ "$note" = skipped ]; then
      verdict="skipped (its output says so)"
    elif [ "$code" = 0 ]; then
      verdict=passed; passed=$((passed + 1))
    else
      verdict="FAILED (result $code, see its output above)"; failed=$((failed + 1))
    fi
    summary+=("$name: $verdict in $secs s ($lane)")
  else
    summary+=("$name: FAILED (no exit code: the guest stopped during it)")
    failed=$((failed + 1))
  fi
done
if [ -f "$share/out/lockdemo.xwd" ]; then
  convert "xwd:$share/out/lockdemo.xwd" "$share/lockdemo.png" 2>/dev/null && rm -f "$share/out/lockdemo.xwd"
fi
if [ "$rc" -ne 0 ] && [ -s "$share/job.log" ]; then
  echo "===== guest job's own output ====="
  cat "$share/job.log"
fi
if [ -n "$csharp" ]; then
  if bash "$csharp_job" check "$share"; then
    summary+=("csharp binding: passed"); passed=$((passed + 1))
  else
    summary+=("csharp binding: FAILED (see its output above)"); failed=$((failed + 1)); rc=1
  fi
fi
echo "===== x86 summary ====="
for line in "${summary[@]}"; do echo "$line"; done
if [ "$rc" -eq 0 ]; then echo "x86-guest: all passed"; else echo "x86-guest: FAILED ($rc)"; fi
echo "x86: $passed passed, $failed failed"
exit "$rc"

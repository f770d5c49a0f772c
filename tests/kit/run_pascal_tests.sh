#!/usr/bin/env bash
# The Pascal binding built for Win64 with Free Pascal and run under Wine 64-bit
# on the x64 DLL, in Delphi mode (String = AnsiString, as before Delphi 2009)
# and in Delphi-Unicode mode (String = UnicodeString, as in Delphi 2009+):
# zamrel_text_test.exe (the code page 936 decoder), then the binding's sample
# against the simulator. The Win64 units of Free Pascal are built once from
# Debian's fpc-source (tests/kit/pascal/build_win64_rtl.sh). Takes the lock
# service port: run it under scripts/port-lock. Usage: run_pascal_tests.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rtl="$build/pascal-rtl"
out="$build/pascal"
modes=(delphi delphiunicode)
lock_no=01020A  # the sample's lock number

bash "$root/tests/kit/pascal/build_win64_rtl.sh" "$rtl"
rm -rf "$out"
for mode in "${modes[@]}"; do
  mkdir -p "$out/$mode"
  for program in "$root/bindings/pascal/sample.dpr" "$root/tests/kit/pascal/zamrel_text_test.dpr"; do
    fpc -n -Twin64 -Px86_64 -M"$mode" -Sew -vw -Fu"$rtl" -Fu"$root/bindings/pascal" \
      -FE"$out/$mode" -FU"$out/$mode" "$program" >"$out/$mode/fpc.log" 2>&1 \
      || { cat "$out/$mode/fpc.log"; exit 1; }
  done
  cp "$build/x64/bin/Zamrel.dll" "$out/$mode/"
  echo "ok   Pascal: sample.exe and zamrel_text_test.exe built for Win64 (fpc -M$mode)"
done

source "$root/scripts/lib/locksim.sh"
source "$root/scripts/lib/wine.sh"
wineserver_keep  # one for the four programs

status=0
fail() { echo "FAIL $*"; status=1; }
# Wine's console output fails when its stdout is a pipe: files only. A run
# that hangs is cut off after a generous two minutes.
wine_run() {
  local dir=$1 exe=$2
  (cd "$dir" && timeout 120 "$root/scripts/wine-run" "./$exe" >"${exe%.exe}.out" 2>"${exe%.exe}.err")
}

for mode in "${modes[@]}"; do
  echo "== zamrel_text_test.exe ($mode)"
  wine_run "$out/$mode" zamrel_text_test.exe || fail "zamrel_text_test.exe ($mode) exited with $?"
  cat "$out/$mode/zamrel_text_test.out" "$out/$mode/zamrel_text_test.err"
done

start_locksim "$build/host/bin/locksim" "$out/locksim.log" --delay 100

runs=0
for mode in "${modes[@]}"; do
  echo "== sample.exe ($mode)"
  runs=$((runs + 1))
  wine_run "$out/$mode" sample.exe || fail "sample.exe ($mode) exited with $?"
  result="$out/$mode/sample.out"
  cat "$result" "$out/$mode/sample.err"
  # The check-out time the sample sent must come back out of the card, and
  # reach the lock service as 8-bit text beside the lock number.
  sent=$(sed -n "s/^GuestCard (lock $lock_no, check-out \([0-9]\{10\}\)): 0 .*/\1/p" "$result")
  [ -n "$sent" ] || fail "sample.exe ($mode): no successful GuestCard line"
  for line in "ReadCard: 0 " "Lock number: $lock_no" "Check-out:   $sent" "Card type:   0 6" "CardErase: 0 "; do
    grep -q "^$line" "$result" || fail "sample.exe ($mode): no line '$line'"
  done
  requests=$(grep -c "<- KR|BN${lock_no:0:2}|CN0|RN$lock_no|CT06|CO$sent|LS1\$" "$out/locksim.log" || true)
  [ "$requests" -eq "$runs" ] || fail "sample.exe ($mode): the simulator did not get its guest card request"
done
echo "== the simulator's log"
cat "$out/locksim.log"

[ "$status" -eq 0 ] && echo "pascal binding: passed" || echo "pascal binding: FAILED"
exit "$status"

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

source "$root/scripts/lib/check.sh"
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
  check_ok "Pascal: sample.exe and zamrel_text_test.exe built for Win64 (fpc -M$mode)"
done

source "$root/scripts/lib/locksim.sh"
source "$root/scripts/lib/wine.sh"
wineserver_keep  # one for the four programs

# run_program DIR EXE: runs DIR/EXE, its output in DIR/EXE's name.out, shown;
# it must end with exit code 0. A run that hangs is cut off after a generous
# two minutes.
run_program() {
  local dir=$1 exe=$2 mode=${1##*/} code=0
  (cd "$dir" && wine_logged --timeout 120 "${exe%.exe}.out" "./$exe") || code=$?
  echo "== $exe ($mode)"
  cat "$dir/${exe%.exe}.out"
  check "$exe ($mode): exit code $code" test "$code" -eq 0
}

for mode in "${modes[@]}"; do
  run_program "$out/$mode" zamrel_text_test.exe
done

start_locksim "$build/host/bin/locksim" "$out/locksim.log" --delay 100

runs=0
for mode in "${modes[@]}"; do
  runs=$((runs + 1))
  run_program "$out/$mode" sample.exe
  result="$out/$mode/sample.out"
  # The check-out time the sample sent must come back out of the card, and
  # reach the lock service as 8-bit text beside the lock number.
  sent=$(sed -n "s/^GuestCard (lock $lock_no, check-out \([0-9]\{10\}\)): 0 .*/\1/p" "$result")
  check "sample.exe ($mode): a successful GuestCard line" test -n "$sent"
  for line in "ReadCard: 0 " "Lock number: $lock_no" "Check-out:   $sent" "Card type:   0 6" "CardErase: 0 "; do
    check "sample.exe ($mode): a line '$line'" grep -q "^$line" "$result"
  done
  requests=$(grep -c "<- KR|BN${lock_no:0:2}|CN0|RN$lock_no|CT06|CO$sent|LS1\$" "$out/locksim.log" || true)
  check "sample.exe ($mode): the simulator got its guest card request" test "$requests" -eq "$runs"
done
echo "== the simulator's log"
cat "$out/locksim.log"

check_finish "pascal binding"

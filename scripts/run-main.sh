#!/usr/bin/env bash
# The main job: a short front-desk session through the command-line tool
# (zamrel.exe, 64-bit, under Wine) against the lock service simulator (the
# Linux build of locksim), with a transcript of each command and the traffic
# it caused. `make run` builds just those two and runs it on the build's; the
# release's work too (run-main.sh dist/x64 dist/linux/locksim). The simulator
# takes 127.0.0.1:10086, the library's port: nothing else may hold it
# meanwhile (make run runs it under scripts/port-lock).
# Usage: run-main.sh [WINDOWS_BIN [LOCKSIM]]
#   WINDOWS_BIN  the folder with zamrel.exe and Zamrel.dll (default build/x64/bin)
#   LOCKSIM      the simulator (default build/host/bin/locksim)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

tool=${1:-build/x64/bin}/zamrel.exe
sim=${2:-build/host/bin/locksim}
for f in "$tool" "$sim"; do
  [ -f "$f" ] || { echo "run-main: $f is missing: 'make run' builds it" >&2; exit 1; }
done
mkdir -p build
log=build/locksim-session.log

# The check-out time a front desk would give: tomorrow at 12:00.
lock_no=01020A
check_out=$(date -d tomorrow +%y%m%d)1200
generation=1

echo "== Front-desk session against the lock service simulator =="
echo "Lock service: $sim on 127.0.0.1:10086 (its traffic is shown indented)"
echo "Front desk:   $tool under Wine 64-bit; every command opens the link first,"
echo "              as each new process must"

source scripts/lib/locksim.sh
source scripts/lib/wine.sh
wineserver_keep  # one for the session's commands
start_locksim "$sim" "$log"

shown=0
show_traffic() {
  # Each command's process ends its connection as it ends; the simulator
  # writes the connection's last lines before it logs it closed.
  local i
  for i in $(seq 300); do
    [ "$(grep -c ' -- connected$' "$log")" -le "$(grep -c ' -- closed' "$log")" ] && break
    sleep 0.1
  done
  local total
  total=$(wc -l <"$log")
  if [ "$total" -gt "$shown" ]; then
    sed -n "$((shown + 1)),${total}p" "$log" | sed 's/^/    lock service | /'
  fi
  shown=$total
}
show_traffic

# Runs the tool, shows the command, its output and the traffic; leaves the
# output in $out. A failing command ends the session.
zamrel() {
  echo
  echo "\$ zamrel $*"
  local status=0
  out=$(scripts/wine-run "$tool" "$@" 2>&1 | tr -d '\r') || status=$?
  echo "$out"
  show_traffic
  if [ "$status" -ne 0 ]; then
    echo "run-main: 'zamrel $*' failed with exit status $status" >&2
    exit "$status"
  fi
}
# The value after "Label:" in the tool's output.
field() { printf '%s\n' "$out" | sed -n "s/^$1: *\([^ ]*\).*/\1/p" | head -n 1; }
fail() { echo "run-main: $*" >&2; exit 1; }

zamrel version
zamrel open
zamrel beep
zamrel issue "$lock_no" "$check_out" "$generation"
zamrel read
card=$(field "Card data")
[ -n "$card" ] || fail "the read gave no card data string"

zamrel decode "$card"
decoded_lock=$(field "Lock number")
decoded_check_out=$(field "Check-out")
echo
echo "Issued:    lock $lock_no, check-out $check_out"
echo "Read back: lock $decoded_lock, check-out $decoded_check_out"
[ "$decoded_lock" = "$lock_no" ] || fail "the card read back holds lock $decoded_lock, not $lock_no"
[ "$decoded_check_out" = "$check_out" ] || fail "the card read back holds check-out $decoded_check_out, not $check_out"
echo "The card read back holds the lock number and check-out time that were issued."

zamrel erase
zamrel read
[ "$(field "Card type")" = F ] || fail "the erased card does not read as a blank card"
echo
echo "The erased card reads as a blank card."
echo
echo "== Session complete: every step succeeded (simulator log: $log) =="

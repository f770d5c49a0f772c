#!/usr/bin/env bash
# The demo binds Zamrel by load-time imports: exactly nine functions, by name,
# from the module "Zamrel.DLL". Usage: check_imports.sh OBJDUMP lockdemo.exe
set -euo pipefail
objdump=$1 exe=$2
expected="Buzzer
CardErase
GetCardTypeByCardDataStr
GetDLLVersion
GetGuestETimeByCardDataStr
GetGuestLockNoByCardDataStr
GuestCard
ReadCard
initializeUSB"

table=$("$objdump" -p "$exe")
# The lines of the import table that belong to the Zamrel module.
block=$(awk '/DLL Name:/ { inside = ($3 == "Zamrel.DLL") ; seen += inside ; next }
             inside && NF == 0 { inside = 0 }
             inside && $1 != "vma:" { print }' <<<"$table")
modules=$(grep -c 'DLL Name: Zamrel.DLL$' <<<"$table" || true)
if [ "$modules" != 1 ]; then
  echo "FAIL: expected one import module named exactly Zamrel.DLL, found $modules"
  grep 'DLL Name:' <<<"$table"
  exit 1
fi
if grep -iq 'DLL Name: zamrel' <<<"$(grep -v 'DLL Name: Zamrel.DLL$' <<<"$table")"; then
  echo "FAIL: a second Zamrel import module"; exit 1
fi
# Each line: vma, hint, name. A by-ordinal import shows no name column.
names=$(awk 'NF >= 3 { print $3 } NF < 3 { print "<by ordinal: " $0 ">" }' <<<"$block" | sort)
if [ "$names" != "$expected" ]; then
  echo "FAIL: imports from Zamrel.DLL differ"
  diff <(echo "$expected") <(echo "$names") || true
  exit 1
fi
echo "lockdemo imports from Zamrel.DLL, by name:"
echo "$names" | sed 's/^/  /'
echo "1 passed, 0 failed"

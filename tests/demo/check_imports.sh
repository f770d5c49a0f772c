#!/usr/bin/env bash
# The demo binds Zamrel by load-time imports: exactly the functions of its
# own import list, by name, from the module "Zamrel.DLL"; and that list is
# part of the library's export table (same names, same argument bytes).
# Usage: check_imports.sh OBJDUMP lockdemo.exe DEMO_IMPORTS_DEF LIBRARY_DEF
set -euo pipefail
objdump=$1 exe=$2 demo_def=$3 library_def=$4

# "  GuestCard@40   @6" -> "GuestCard@40"
def_entries() { sed -n 's/;.*//; s/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*@[0-9][0-9]*\).*/\1/p' "$1" | LC_ALL=C sort; }
demo_entries=$(def_entries "$demo_def")
foreign=$(LC_ALL=C comm -23 <(echo "$demo_entries") <(def_entries "$library_def"))
if [ -z "$demo_entries" ] || [ -n "$foreign" ]; then
  echo "FAIL: the demo's import list is empty or has entries the library does not export:"
  echo "${foreign:-(none read from $demo_def)}"
  exit 1
fi
expected=$(sed 's/@.*//' <<<"$demo_entries" | sort)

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

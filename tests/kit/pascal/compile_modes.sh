#!/usr/bin/env bash
# Compiles the Pascal unit and sample with Free Pascal for Linux (compiled,
# not linked: there is no Zamrel for Linux to link) in the modes of the
# Delphi versions the unit is offered to, and shows that each compile sees
# the fault it is there for:
#   -Mdelphi         String = AnsiString, PChar = PAnsiChar (Delphi 7-2007);
#   -Mdelphiunicode  String = UnicodeString, PChar = PWideChar (Delphi 2009+):
#                    a PChar written for PAnsiChar fails here;
#   pre-2009         Delphi mode with the names Delphi 2009 added hidden
#                    (Pre2009.pas): the code outside {$IFDEF UNICODE} uses none.
# Usage: compile_modes.sh OUT
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
out=$1
unit="$root/bindings/pascal/Zamrel.pas"
sample="$root/bindings/pascal/sample.dpr"
source "$root/scripts/lib/check.sh"

# compile NAME MODE SRCDIR: the sample and the unit in SRCDIR (Free Pascal
# looks for units in the program's own folder first).
compile() {
  local dir="$out/$1"
  mkdir -p "$dir"
  fpc -M"$2" -Cn -Sew -vw -Fu"$root/tests/kit/pascal" -FE"$dir" -FU"$dir" "$3/sample.dpr" >"$dir/fpc.log" 2>&1
}
# variant NAME SED: the sample beside a copy of the unit changed by a sed
# script, in $out/NAME-src.
variant() {
  local dir="$out/$1-src"
  mkdir -p "$dir"
  cp "$sample" "$dir/"
  sed "$2" "$unit" >"$dir/Zamrel.pas"
  if cmp -s "$unit" "$dir/Zamrel.pas"; then check_fail "Pascal: the change for $1 changed nothing"; check_finish "Pascal modes"; fi
}
expect_ok() {
  if compile "$@"; then check_ok "Pascal: $1 compiled (fpc -M$2)"
  else check_fail "Pascal: $1 ($2) did not compile" "$out/$1/fpc.log"; fi
}
expect_error() {
  if compile "$@"; then check_fail "Pascal: $1 ($2) compiled, but should not"
  else check_ok "Pascal: $1 ($2) refused, as it should be: $(grep -m1 -E 'Error:' "$out/$1/fpc.log")"; fi
}

echo "== Zamrel.pas and sample.dpr (fpc: Delphi, Delphi-Unicode, Delphi mode without the names Delphi 2009 added)"
expect_ok delphi delphi "$root/bindings/pascal"
expect_ok delphiunicode delphiunicode "$root/bindings/pascal"
variant pre2009 '0,/^interface\r\?$/s/^interface/interface uses Pre2009;/'
expect_ok pre2009 delphi "$out/pre2009-src"

echo "== each mode catches what it is there for: a PChar slip in Delphi-Unicode mode, UnicodeString before 2009"
variant pchar-slip 's/^function ReadCard(value: Integer; cardData: PAnsiChar)/function ReadCard(value: Integer; cardData: PChar)/'
expect_ok pchar-slip-delphi delphi "$out/pchar-slip-src"
expect_error pchar-slip-delphiunicode delphiunicode "$out/pchar-slip-src"
expect_error pre2009-unicode-path delphiunicode "$out/pre2009-src"
check_finish "Pascal modes"

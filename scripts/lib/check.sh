# shellcheck shell=bash
# Sourced by the shell test scripts: one way to report a check and the
# script's closing count. Each check prints one line, "ok   WHAT" or
# "FAIL WHAT" (tests/kit/readme/check_snippets.sh reads such lines back).
#   check_ok WHAT               a check that passed
#   check_fail WHAT [LOG...]    a check that failed, then each LOG shown
#   check WHAT COMMAND...       runs COMMAND: passed when it succeeds
#   check_noticed WHAT WORDS LOG...
#                               a check that must notice a fault put in:
#                               passed when a LOG holds WORDS, otherwise
#                               failed with the logs shown
#   check_finish NAME           prints "NAME: passed (N checks)" or
#                               "NAME: FAILED (F of N checks)" and exits,
#                               with 1 when any check failed (or none ran)
# check_passed and check_failed count them so far.
check_passed=0
check_failed=0

check_ok() {
  echo "ok   $1"
  check_passed=$((check_passed + 1))
}

check_fail() {
  echo "FAIL $1"
  check_failed=$((check_failed + 1))
  shift
  [ $# -eq 0 ] || cat "$@" 2>/dev/null || true
}

check() {
  local what=$1
  shift
  if "$@"; then check_ok "$what"; else check_fail "$what"; fi
}

check_noticed() {
  local what=$1 words=$2
  shift 2
  if grep -qF -- "$words" "$@" 2>/dev/null; then
    check_ok "noticed: $what ($words)"
  else
    check_fail "not noticed: $what (wanted: $words):" "$@"
  fi
}

check_finish() {
  local total=$((check_passed + check_failed)) checks=checks
  [ "$total" -ne 1 ] || checks=check
  if [ "$total" -eq 0 ]; then
    echo "$1: FAILED (no check ran)"
    exit 1
  fi
  if [ "$check_failed" -eq 0 ]; then
    echo "$1: passed ($total $checks)"
    exit 0
  fi
  echo "$1: FAILED ($check_failed of $total $checks)"
  exit 1
}

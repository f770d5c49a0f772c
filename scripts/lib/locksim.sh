# shellcheck shell=bash
# Sourced by bash scripts: the lock service simulator started in the
# background, and stopped when the script exits, one way for every script.
#   start_locksim PROGRAM LOG [locksim options...]
#     starts PROGRAM (a host build's bin/locksim, or dist/linux/locksim) with
#     no console and its output in LOG, and returns once its "listening" line
#     is there (and, with --http, its page's line too). Sets locksim_pid,
#     locksim_port and, with --http, locksim_page_url. When the simulator ends
#     first or does not listen within LOCKSIM_START_SECONDS (default 60: a
#     busy machine is slow), it says so with the log and returns 1.
#   stop_locksim
#     stops it and waits until it has ended (done at exit in any case).
# One simulator at a time.
# shellcheck source=scripts/lib/on-exit.sh
source "$(dirname "${BASH_SOURCE[0]}")/on-exit.sh"

locksim_pid=""
locksim_port=""
locksim_page_url=""

# The lines locksim prints once its port (and its page's) are open, as
# kit/snippets/with-locksim.sh and tests/agent/support.mjs read them too.
locksim_listening_line='^locksim: lock service simulator listening on 127\.0\.0\.1:\([0-9][0-9]*\).*'
locksim_page_line="^locksim: the desk's page is on \\(http://127\\.0\\.0\\.1:[0-9][0-9]*/\\).*"

start_locksim() {
  local program=$1 log=$2
  shift 2
  local option with_page=""
  for option in "$@"; do [ "$option" = --http ] && with_page=1; done
  if [ -n "$locksim_pid" ]; then
    echo "$(basename "$0"): a simulator is already running (pid $locksim_pid)" >&2
    return 1
  fi
  [ -x "$program" ] || { echo "$(basename "$0"): $program is missing: build first" >&2; return 1; }

  : >"$log" # there before it is read below
  "$program" "$@" </dev/null >>"$log" 2>&1 &
  locksim_pid=$!
  on_exit stop_locksim
  local deadline=$((SECONDS + ${LOCKSIM_START_SECONDS:-60}))
  locksim_port="" locksim_page_url=""
  while :; do
    locksim_port=$(sed -n "s/$locksim_listening_line/\\1/p" "$log")
    [ -z "$with_page" ] || locksim_page_url=$(sed -n "s|$locksim_page_line|\\1|p" "$log")
    if [ -n "$locksim_port" ] && { [ -z "$with_page" ] || [ -n "$locksim_page_url" ]; }; then
      return 0
    fi
    if ! kill -0 "$locksim_pid" 2>/dev/null; then
      echo "$(basename "$0"): the simulator ended before it listened ($program${*:+ $*}); its log:" >&2
      break
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "$(basename "$0"): the simulator is not listening after ${LOCKSIM_START_SECONDS:-60} s ($program${*:+ $*}); its log:" >&2
      break
    fi
    sleep 0.05
  done
  sed 's/^/  | /' "$log" >&2
  stop_locksim
  return 1
}

stop_locksim() {
  [ -n "$locksim_pid" ] || return 0
  kill "$locksim_pid" 2>/dev/null || true
  wait "$locksim_pid" 2>/dev/null || true
  locksim_pid=""
}

#!/usr/bin/env bash
# Runs your tests against the lock service simulator:
#   with-locksim.sh [locksim options] -- COMMAND [ARGS...]
# Starts locksim (LOCKSIM: its path, by default locksim on PATH) with the
# options given, waits for its listening line, runs COMMAND, stops the
# simulator and exits with COMMAND's status. The simulator's log goes to
# LOCKSIM_LOG (default locksim.log), which COMMAND may read too; it is
# printed when something fails. Linux, or Git Bash on Windows.
set -euo pipefail
locksim=${LOCKSIM:-locksim}
export LOCKSIM_LOG=${LOCKSIM_LOG:-$PWD/locksim.log}
log=$LOCKSIM_LOG
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
if [ $# -lt 2 ]; then
  echo "usage: with-locksim.sh [locksim options] -- COMMAND [ARGS...]" >&2
  exit 2
fi
shift # the --

# In the background, with no console: desk commands come from --script.
"$locksim" "${options[@]}" </dev/null >"$log" 2>&1 &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true; wait "$simulator" 2>/dev/null || true' EXIT

# Ready once its first line is there: "locksim: lock service simulator
# listening on 127.0.0.1:10086". A busy machine may take a while.
listening='^locksim: lock service simulator listening on 127\.0\.0\.1:[0-9]'
deadline=$((SECONDS + 60))
until grep -q "$listening" "$log"; do
  if ! kill -0 "$simulator" 2>/dev/null; then
    echo "locksim did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "locksim is not listening after 60 s:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done

status=0
"$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "with-locksim.sh: $1 exited with $status; locksim's log:" >&2
  cat "$log" >&2
fi
exit "$status"

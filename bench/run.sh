#!/usr/bin/env bash
# Runs the card call benchmark under Wine 64-bit and measures what the
# program cannot see from inside: the CPU time of the wineserver, which does
# the work of every message peek and wait. The benchmark prints "@@sample" at
# each end of a CPU phase and reads back the run time of the wineserver and of
# the benchmark's own process, in nanoseconds from /proc/<pid>/task/*/schedstat
# ("<wineserver ns> <process ns> 1000000000"; utime + stime would come in
# 10 ms steps, coarse beside a budget of 1 % of 3 s).
#
#   bench/run.sh path/to/zamrel_bench.exe [benchmark options]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=$(realpath "$1")
shift

# Port 10086 is shared with the test programs: one user at a time.
if [ -z "${ZAMREL_BENCH_PORT_LOCKED:-}" ]; then
  ZAMREL_BENCH_PORT_LOCKED=1 exec "$root/scripts/port-lock" bash "$0" "$exe" "$@"
fi

# A Wine prefix of its own, so that its wineserver serves nobody else and its
# CPU time is the benchmark's.
source "$root/scripts/lib/wine.sh"
wine_env "$root/build/wineprefix-bench"
wine_prefix_ready

server_pid=""

find_server() {
  local dir
  for dir in /proc/[0-9]*; do
    case $(cat "$dir/comm" 2>/dev/null) in wineserver*) ;; *) continue ;; esac  # Debian: wineserver64
    if tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "${dir#/proc/}"
      return
    fi
  done
  return 0  # none found: the benchmark is told "none"
}

# Run time of every live thread of a process, in ns. (The phases measured
# start and end no threads.)
run_ns() {
  local total=0 file ns rest
  for file in /proc/"$1"/task/*/schedstat; do
    read -r ns rest <"$file" || return 1
    total=$((total + ns))
  done
  echo "$total"
}

# Timings depend on what else runs: say how busy the machine was.
echo "bench: load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
cd "$(dirname "$exe")"
# Wine runs the program in the very process it is started as.
coproc BENCH { exec "$WINE" "$exe" --sync "$@"; }
bench_pid=$BENCH_PID
to_bench=${BENCH[1]}
while IFS= read -r line; do
  line=${line%$'\r'}
  if [ "$line" = "@@sample" ]; then
    [ -n "$server_pid" ] || server_pid=$(find_server)
    if [ -n "$server_pid" ] && server_ns=$(run_ns "$server_pid") && bench_ns=$(run_ns "$bench_pid"); then
      echo "$server_ns $bench_ns 1000000000" >&"$to_bench"
    else
      echo none >&"$to_bench"
    fi
  else
    printf '%s\n' "$line"
  fi
done <&"${BENCH[0]}"
status=0
wait "$bench_pid" || status=$?
echo "bench: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"

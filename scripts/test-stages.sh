#!/usr/bin/env bash
# make test: every stage (a make target), then a table of when each started,
# what it took and how it ended.
#
# The stages, what each needs and its time limit are the Makefile's (make
# stage-table; the Makefile says how to read them). A stage starts once every
# stage it needs has passed; those are not made again inside it (make -o), so
# each build is made once, before the stages that use it. A stage whose need
# did not pass is skipped, naming it; the others still run. A stage still
# running at its limit is stopped, with everything it started, and its log
# is shown.
#
# Stages run side by side where they can: a stage marked own (the emulated
# guest) runs beside the others; the rest share the slots below. Stages
# marked ahead (the builds and the guest) come first for the CPU (run_ahead).
# Stages that use the lock service port each get their own
# (scripts/port-lock), so they never meet. Where the machine gives no port of
# their own (no network namespaces: port-lock then takes turns), the shared
# slots are one: their stages run one after another. Each stage's output goes to
# build/test-logs/STAGE.log and is printed whole when the stage ends, so the
# logs never interleave.
#
# Usage: test-stages.sh [--one-by-one]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
logs=build/test-logs

# At most this many stages at once besides those marked own: two cores, and
# stages that mostly wait for Wine, timeouts and the simulator.
slots=4
# The priority of the stages not marked ahead, and of those (root only).
niceness=5
ahead_niceness=-10
if [ "${1:-}" = --one-by-one ] || ! unshare --net --mount true 2>/dev/null; then
  slots=1
fi

declare -A needs=() limit=() own=() ahead=() state=() started=() took=() pid_of=() why=()
names=()
table=$(make -s --no-print-directory stage-table) || { echo "test-stages: make stage-table failed" >&2; exit 1; }
while IFS='|' read -r name stage_needs stage_limit stage_own stage_ahead; do
  [ -n "$stage_limit" ] || { echo "test-stages: the Makefile gives $name no limit.$name" >&2; exit 1; }
  names+=("$name")
  needs[$name]=$stage_needs limit[$name]=$stage_limit own[$name]=$stage_own ahead[$name]=$stage_ahead state[$name]=waiting
done <<<"$table"
for s in "${names[@]}"; do
  for n in ${needs[$s]}; do
    [ -n "${state[$n]+set}" ] || { echo "test-stages: $s needs $n, which is no stage" >&2; exit 1; }
  done
done

rm -rf "$logs"
mkdir -p "$logs"
# Made once, here, before stages that use it start side by side.
(source scripts/lib/wine.sh && wine_env && wine_prefix_ready) >"$logs/wine-prefix.log" 2>&1 ||
  { cat "$logs/wine-prefix.log"; exit 1; }
total_start=$SECONDS

running_in_slots() {
  local n=0 s
  for s in "${names[@]}"; do
    [ "${state[$s]}" = running ] && [ -z "${own[$s]}" ] && n=$((n + 1))
  done
  echo "$n"
}

# Runs COMMAND… ahead of the shared slots for the CPU. Where the kernel
# groups processes by session (sched_autogroup) a nice value only counts
# within the session, and every wineserver and Wine's own services start a
# session of their own, each weighing as much as all of make's: so the
# command gets a session of its own, with the priority set on the session
# too. Without root it runs at the usual priority.
run_ahead() {
  if [ "$(id -u)" != 0 ]; then "$@"; return; fi
  setsid -w bash -c 'echo "$0" >/proc/self/autogroup 2>/dev/null; exec nice -n "$0" "$@"' "$ahead_niceness" "$@"
}

# The stages whose needs have ended: started (as slots allow) or skipped.
start_stages() {
  local s n blocked pending assume_made
  for s in "${names[@]}"; do
    [ "${state[$s]}" = waiting ] || continue
    blocked="" pending=""
    for n in ${needs[$s]}; do
      case ${state[$n]} in
        passed) ;;
        waiting|running) pending=1 ;;
        *) blocked="$blocked${blocked:+, }$n ${state[$n]}" ;;
      esac
    done
    if [ -n "$blocked" ]; then
      state[$s]=skipped why[$s]="($blocked)"
      echo "===== make $s: skipped: it needs $blocked ====="
      continue
    fi
    [ -z "$pending" ] || continue
    if [ -z "${own[$s]}" ] && [ "$(running_in_slots)" -ge "$slots" ]; then continue; fi
    assume_made=()
    for n in ${needs[$s]}; do assume_made+=(-o "$n"); done
    echo "===== make $s: started at $((SECONDS - total_start)) s ====="
    # timeout leads a process group of its own and stops all of it.
    if [ -n "${ahead[$s]}" ]; then
      run_ahead timeout -k 30 "${limit[$s]}" make --no-print-directory "${assume_made[@]}" "$s" >"$logs/$s.log" 2>&1 &
    else
      nice -n "$niceness" timeout -k 30 "${limit[$s]}" make --no-print-directory "${assume_made[@]}" "$s" >"$logs/$s.log" 2>&1 &
    fi
    pid_of[$!]=$s
    state[$s]=running
    started[$s]=$((SECONDS - total_start))
  done
}

start_stages
while [ ${#pid_of[@]} -gt 0 ]; do
  ended=
  wait -n -p ended "${!pid_of[@]}"
  rc=$?
  [ -n "$ended" ] || continue
  s=${pid_of[$ended]}
  unset "pid_of[$ended]"
  took[$s]=$((SECONDS - total_start - ${started[$s]}))
  case $rc in
    0) state[$s]=passed ;;
    124|137) state[$s]="timed out" why[$s]="(its limit: ${limit[$s]} s)" ;;
    *) state[$s]=FAILED ;;
  esac
  echo "===== make $s: ${state[$s]} in ${took[$s]} s ${why[$s]:-}====="
  cat "$logs/$s.log"
  echo "===== end of make $s ====="
  start_stages
done

echo
echo "===== make test: stages ====="
printf '%-18s %8s %8s  %s\n' stage started seconds result
passed=0 other=0
for s in "${names[@]}"; do
  printf '%-18s %8s %8s  %s\n' "$s" "${started[$s]:--}" "${took[$s]:--}" "${state[$s]} ${why[$s]:-}"
  if [ "${state[$s]}" = passed ]; then passed=$((passed + 1)); else other=$((other + 1)); fi
done
total=$((SECONDS - total_start))
printf '%-18s %8s %8d  (%d min %d s; %d at once besides the guest)\n' total "" "$total" $((total / 60)) $((total % 60)) "$slots"
echo "stages: $passed passed, $other did not pass"
[ "$other" -eq 0 ]

#!/usr/bin/env bash
# make test: every stage (a make target), all of them even when one fails,
# then a table of when each started, what it took and whether it passed.
#
# Stages run side by side where they can: the emulated 32-bit guest (test-x86)
# starts as soon as the 32-bit build is made and runs beside everything else;
# the other test stages share the slots below. Stages that use the lock
# service port each get their own (scripts/port-lock), so they never meet.
# Where the machine gives no port of their own, those stages run one after
# another. Each stage's output goes to build/test-logs/STAGE.log and is
# printed whole when the stage ends, so the logs never interleave.
#
# Usage: test-stages.sh [--one-by-one]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
logs=build/test-logs

# STAGE:STAGES-IT-WAITS-FOR, in the order they are started.
plan=(
  build-x86:
  build-csharp:
  test-x86:build-x86,build-csharp
  build-host:
  build-x64:
  build-agent:build-host,build-x64
  test-static:build-x86
  test-kit-node:build-x86,build-host,build-x64
  test-kit-bindings:build-x86,build-host,build-x64,build-csharp
  test-kit-guide:build-x86,build-host,build-x64
  test-x64:build-x64
  test-agent:build-host,build-agent
  test-host:build-host
  test-browser:build-host,build-agent
  test-fuzz:
)
# At most this many stages at once besides the guest: two cores, and stages
# that mostly wait for Wine, timeouts and the simulator.
slots=3
# The guest's stage is the longest, and one emulated machine cannot be split:
# the others, which can, yield to it when both want the processors.
niceness=5
if [ "${1:-}" = --one-by-one ] || ! unshare --net --mount true 2>/dev/null; then
  slots=1
fi

rm -rf "$logs"
mkdir -p "$logs"
# Made once, here, before stages that use it start side by side.
(source scripts/lib/wine.sh && wine_env && wine_prefix_ready) >"$logs/wine-prefix.log" 2>&1 ||
  { cat "$logs/wine-prefix.log"; exit 1; }

declare -A state=() started=() took=() pid_of=()
names=()
for entry in "${plan[@]}"; do names+=("${entry%%:*}"); state[${entry%%:*}]=waiting; done
total_start=$SECONDS

ready() {  # ready STAGE: every stage it waits for has ended
  local entry after
  for entry in "${plan[@]}"; do
    [ "${entry%%:*}" = "$1" ] || continue
    after=${entry#*:}
    for a in ${after//,/ }; do
      case ${state[$a]} in passed|FAILED) ;; *) return 1 ;; esac
    done
  done
  return 0
}

running_slots() {
  local n=0 s
  for s in "${names[@]}"; do
    [ "${state[$s]}" = running ] && [ "$s" != test-x86 ] && n=$((n + 1))
  done
  echo "$n"
}

start_stages() {
  local s
  for s in "${names[@]}"; do
    [ "${state[$s]}" = waiting ] && ready "$s" || continue
    if [ "$s" != test-x86 ] && [ "$(running_slots)" -ge "$slots" ]; then continue; fi
    echo "===== make $s: started at $((SECONDS - total_start)) s ====="
    if [ "$s" = test-x86 ]; then
      make --no-print-directory "$s" >"$logs/$s.log" 2>&1 &
    else
      nice -n "$niceness" make --no-print-directory "$s" >"$logs/$s.log" 2>&1 &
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
  if [ "$rc" -eq 0 ]; then state[$s]=passed; else state[$s]=FAILED; fi
  echo "===== make $s: ${state[$s]} in ${took[$s]} s ====="
  cat "$logs/$s.log"
  echo "===== end of make $s ====="
  start_stages
done

echo
echo "===== make test: stages ====="
printf '%-16s %8s %8s  %s\n' stage started seconds result
passed=0 failed=0
for s in "${names[@]}"; do
  printf '%-16s %8s %8s  %s\n' "$s" "${started[$s]:--}" "${took[$s]:--}" "${state[$s]}"
  if [ "${state[$s]}" = passed ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
total=$((SECONDS - total_start))
printf '%-16s %8s %8d  (%d min %d s; %d at once besides the guest)\n' total "" "$total" $((total / 60)) $((total % 60)) "$slots"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

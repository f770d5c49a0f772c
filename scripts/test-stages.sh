#!/usr/bin/env bash
# make test: runs each stage (a make target) in turn, all of them even when
# one fails, then prints a table of what each took and whether it passed.
# Usage: test-stages.sh TARGET...
set -uo pipefail
names=() results=() times=()
passed=0 failed=0
total_start=$SECONDS
for target in "$@"; do
  echo "===== make $target ====="
  start=$SECONDS
  if make --no-print-directory "$target"; then
    results+=(passed); passed=$((passed + 1))
  else
    results+=(FAILED); failed=$((failed + 1))
  fi
  names+=("$target") times+=($((SECONDS - start)))
done

echo
echo "===== make test: stages ====="
printf '%-20s %8s  %s\n' stage seconds result
for i in "${!names[@]}"; do
  printf '%-20s %8d  %s\n' "${names[$i]}" "${times[$i]}" "${results[$i]}"
done
total=$((SECONDS - total_start))
printf '%-20s %8d  (%d min %d s)\n' total "$total" $((total / 60)) $((total % 60))
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

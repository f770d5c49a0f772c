#!/usr/bin/env bash
# The npm package under its ecosystem's own checkers, publint and attw
# (lint_package.mjs), offline: packed by scripts/pack-npm.sh from BUILD's
# DLLs as make dist packs it, then copies of it with a fault put in, each of
# which one checker must notice by its words.
# Usage: lint_package.sh [BUILD]   (BUILD holds x64/bin and x86/bin)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
checkers="$root/build/package-checkers"   # scripts/setup-package-checkers.sh
work="$build/npm-lint"
[ -d "$checkers/node_modules/publint" ] || { echo "npm lint: no $checkers: run make setup-kit" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
bash "$root/scripts/pack-npm.sh" "$build" "$work"
tarball=$(echo "$work"/zamrel-*.tgz)

source "$root/scripts/lib/check.sh"
echo "== publint and attw on $(basename "$tarball")"
check "publint and attw pass the package (above)" node "$here/lint_package.mjs" "$checkers" "$tarball"

# Each fault, put into a copy of the package: NAME|the checker's words that
# must appear|the command (run in the unpacked copy's package/ folder).
faults=(
  'no "type" field|FAIL publint|node -e "const fs = require(\"fs\"), p = JSON.parse(fs.readFileSync(\"package.json\")); delete p.type; fs.writeFileSync(\"package.json\", JSON.stringify(p, null, 2))"'
  'types with export default for module.exports|Incorrect default export|echo "export default Link;" >>zamrel.d.ts'
)
for i in "${!faults[@]}"; do
  IFS='|' read -r name words command <<<"${faults[$i]}"
  copy="$work/fault-$i"
  mkdir -p "$copy"
  tar xzf "$tarball" -C "$copy"
  (cd "$copy/package" && eval "$command")
  tar czf "$copy.tgz" -C "$copy" package
  if node "$here/lint_package.mjs" "$checkers" "$copy.tgz" >"$copy.log" 2>&1; then
    check_fail "not noticed: $name (the checkers passed it):" "$copy.log"
  else
    check_noticed "$name" "$words" "$copy.log"
  fi
done

check_finish "npm package lint"

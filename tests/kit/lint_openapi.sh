#!/usr/bin/env bash
# The local agent's OpenAPI document (agent/openapi.json, shipped beside
# zamrel-agent.exe) under Redocly's linter, as an API's integrators and
# their tools read it: `redocly lint` with its recommended-strict rules
# (every warning of the recommended ones an error; tests/kit/redocly.yaml
# says which one is off, and why), offline, no telemetry. Then a copy with a
# fault put in (no licence) must fail by the rule's name.
# Usage: lint_openapi.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
redocly="$root/build/package-checkers/node_modules/.bin/redocly"   # scripts/setup-package-checkers.sh
work="$build/openapi-lint"
[ -x "$redocly" ] || { echo "openapi lint: no $redocly: run make setup-kit" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
export REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true NO_COLOR=1
lint() { (cd "$work" && "$redocly" lint --config="$root/tests/kit/redocly.yaml" --format=stylish "$1"); }
source "$root/scripts/lib/check.sh"

echo "== redocly lint --config=tests/kit/redocly.yaml agent/openapi.json"
if lint "$root/agent/openapi.json" >"$work/lint.log" 2>&1; then
  grep -E 'validated|valid|problem|warning|error' "$work/lint.log" | grep -v '║'
  check_ok "agent/openapi.json: no errors or warnings"
else
  cat "$work/lint.log"; check_fail "agent/openapi.json"
fi

node -e 'const fs = require("fs"), api = JSON.parse(fs.readFileSync(process.argv[1]));
         delete api.info.license; fs.writeFileSync(process.argv[2], JSON.stringify(api, null, 2))' \
  "$root/agent/openapi.json" "$work/no-license.json"
lint "$work/no-license.json" >"$work/no-license.log" 2>&1 || true
check_noticed "a copy without info.license" info-license "$work/no-license.log"
check_finish "openapi lint"

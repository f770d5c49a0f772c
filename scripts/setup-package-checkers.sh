#!/usr/bin/env bash
# Installs, from the npm registry, the checkers of the packages' own
# ecosystems that the kit's tests run on Linux Node.js: publint and attw
# (arethetypeswrong) for the npm package, Redocly's CLI for the agent's
# OpenAPI document, pinned in tests/kit/package-checkers/package-lock.json,
# into build/package-checkers. (Debian's twine, xbuild and nuget come with
# set-up's kit part.) Idempotent: nothing is fetched while the installed lock
# file is current.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/npm.sh"
npm_setup_lock

npm_install_locked "the packages' checkers" "$root/tests/kit/package-checkers" "$root/build/package-checkers" \
  node_modules/.bin/redocly

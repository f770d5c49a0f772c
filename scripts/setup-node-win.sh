#!/usr/bin/env bash
# Installs, from the npm registry, the Windows build of Node.js that the agent
# is made from and the Node binding's tests run on (under Wine), with koffi's
# Windows x64 part and iconv-lite (the binding's dependencies, also used by
# the Linux test), pinned in toolchains/node-win/package-lock.json, into
# build/toolchains/node-win (scripts/lib/toolchains.sh names both);
# for the npm package's test, the TypeScript compiler and Node's types,
# pinned in tests/kit/npm/package-lock.json, into build/npm-test-tools (run on
# Linux Node.js), and into the project's npm cache what `npm install` of the
# package asks the registry for, so that the test installs it offline.
# Idempotent: nothing is fetched while an installed lock file is current.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/npm.sh"
npm_setup_lock
source "$root/scripts/lib/toolchains.sh"

# Windows packages on a Linux machine: --os/--cpu pick koffi's Windows part,
# --force lets npm take packages made for another platform, and
# --ignore-scripts skips koffi's build step (its Windows binary comes ready).
windows=(--os=win32 --cpu=x64 --force --ignore-scripts)
npm_install_locked "the Windows Node.js" "$node_win_manifest" "$node_win_dir" \
  "${node_win_exe#"$node_win_dir/"}" "${windows[@]}"
npm_install_locked "the npm package's test tools" "$root/tests/kit/npm" "$root/build/npm-test-tools" node_modules/.bin/tsc
npm_fill_cache "the npm package's dependencies" "$root/bindings/node/package.json" "${windows[@]}"

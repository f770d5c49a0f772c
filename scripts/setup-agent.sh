#!/usr/bin/env bash
# Installs what the local agent (agent/) is built and tested with: its npm
# packages, pinned in agent/package-lock.json, into build/agent-kit (fastify,
# the binding's koffi and iconv-lite, esbuild, postject); playwright-core for
# the browser tests (the agent's and the simulator page's), pinned in
# tests/browser/package-lock.json, into build/browser-test-kit. The Windows
# Node.js it is made from comes with the Node binding's kit
# (scripts/setup-node-kit.sh), osslsigncode with set-up's agent part
# (scripts/setup.sh). Idempotent: nothing is fetched while the
# installed lock files are current.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)


install() { # MANIFEST_DIR TARGET_DIR
  local manifest=$1 target=$2
  if [ -d "$target/node_modules" ] && cmp -s "$manifest/package-lock.json" "$target/package-lock.json"; then
    return 0
  fi
  echo "setup: installing the npm packages of ${manifest#"$root"/} into $target"
  rm -rf "$target"
  mkdir -p "$target"
  cp "$manifest/package.json" "$manifest/package-lock.json" "$target/"
  (cd "$target" && npm ci --no-audit --no-fund --loglevel=error)
}
install "$root/agent" "$root/build/agent-kit"
install "$root/tests/browser" "$root/build/browser-test-kit"

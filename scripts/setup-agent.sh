#!/usr/bin/env bash
# Installs what the local agent (agent/) is built and tested with: its npm
# packages, pinned in agent/package-lock.json, into build/toolchains/agent
# (fastify, the binding's koffi and iconv-lite, esbuild, postject);
# playwright-core for the browser tests (the agent's and the simulator
# page's), pinned in tests/browser/package-lock.json, into
# build/browser-test-tools. The Windows Node.js it is made from comes with
# scripts/setup-node-win.sh, osslsigncode with set-up's agent part
# (scripts/setup.sh). Idempotent: nothing is fetched while the installed lock
# files are current.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/npm.sh"
npm_setup_lock

npm_install_locked "the agent's npm packages" "$root/agent" "$root/build/toolchains/agent" node_modules
npm_install_locked "the browser tests' npm packages" "$root/tests/browser" "$root/build/browser-test-tools" node_modules

# shellcheck shell=bash
# Sourced by the scripts that run npm: the one place that knows where the
# project's npm packages come from.
#   npm_env                  exports npm's settings for the project: its cache
#                            in the clone's build/npm-cache (a fresh clone
#                            starts with an empty one, as a new machine does,
#                            and never leans on what earlier runs left in the
#                            user's ~/.npm), and fetches that give up within
#                            seconds when the registry cannot be reached
#   npm_setup_lock           waits until no other run of the calling set-up
#                            script is fetching into this clone, and holds that
#                            until it ends: make targets side by side may both
#                            ask for the same toolchain (different set-up
#                            scripts fetch into different folders, side by side)
#   npm_install_locked WHAT MANIFEST_DIR TARGET_DIR PROGRAM [NPM_CI_OPTION...]
#                            npm ci of MANIFEST_DIR's lock file into TARGET_DIR,
#                            unless TARGET_DIR/PROGRAM is there and the lock
#                            file installed is the same (set-up's installers)
#   npm_fill_cache WHAT PACKAGE_JSON [NPM_INSTALL_OPTION...]
#                            fetches into the cache what `npm install` of a
#                            package with PACKAGE_JSON's dependencies asks the
#                            registry for (the metadata as well as the
#                            tarballs), so that a test can install such a
#                            package later with --offline
#   npm_offline_install DIR LOG PACKAGE... -- [NPM_INSTALL_OPTION...]
#                            npm install --offline in DIR, from the cache only;
#                            on failure, says what is missing and which
#                            command fetches it
npm_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
npm_cache="$npm_root/build/npm-cache"

npm_env() {
  export npm_config_cache="$npm_cache"
  export npm_config_fetch_retries=1 npm_config_fetch_retry_mintimeout=1000 npm_config_fetch_retry_maxtimeout=3000
  export npm_config_fetch_timeout=60000
  export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false
}

npm_setup_lock() {
  mkdir -p "$npm_root/build"
  exec {npm_lock_fd}>"$npm_root/build/.npm-$(basename "$0" .sh).lock"
  flock "$npm_lock_fd"
}

npm_fetch_failed() {  # WHAT
  echo "setup: npm could not fetch $1 from the npm registry (above); run set-up again where the registry can be reached" >&2
  return 1
}

npm_install_locked() {
  local what=$1 manifest=$2 target=$3 program=$4
  shift 4
  npm_env
  if [ -e "$target/$program" ] && cmp -s "$manifest/package-lock.json" "$target/package-lock.json"; then
    return 0
  fi
  echo "setup: installing $what into $target"
  rm -rf "$target"
  mkdir -p "$target"
  cp "$manifest/package.json" "$manifest/package-lock.json" "$target/"
  (cd "$target" && npm ci --loglevel=error "$@") || { rm -rf "$target"; npm_fetch_failed "$what"; }
}

npm_fill_cache() {
  local what=$1 manifest=$2
  shift 2
  npm_env
  local stamp
  stamp="$npm_cache/.zamrel-filled-$(node -e 'process.stdout.write(JSON.stringify(require(process.argv[1]).dependencies))' "$manifest" \
                                     | cat - <(printf '%s ' "$@") | sha256sum | cut -c1-16)"
  [ -f "$stamp" ] && return 0
  echo "setup: fetching $what into $npm_cache"
  local scratch
  scratch=$(mktemp -d)
  node -e 'const p = require(process.argv[1]);
           process.stdout.write(JSON.stringify({ name: "fill", version: "1.0.0", private: true, dependencies: p.dependencies }))' \
    "$manifest" >"$scratch/package.json"
  if (cd "$scratch" && npm install --loglevel=error "$@"); then
    rm -rf "$scratch"
    touch "$stamp"
  else
    rm -rf "$scratch"
    npm_fetch_failed "$what"
  fi
}

npm_offline_install() {
  local dir=$1 log=$2 packages=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do packages+=("$1"); shift; done
  [ $# -eq 0 ] || shift
  npm_env
  if ! (cd "$dir" && npm install --offline --loglevel=error "${packages[@]}" "$@") >"$log" 2>&1; then
    cat "$log"
    echo "npm: installing ${packages[*]##*/} offline failed: $npm_cache lacks what it needs (ENOTCACHED above names it); 'make setup-kit' fetches it" >&2
    return 1
  fi
}

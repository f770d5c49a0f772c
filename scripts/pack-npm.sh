#!/usr/bin/env bash
# Makes the Node binding's npm package, DIST/zamrel-<version>.tgz, with npm
# pack: bindings/node (package.json, zamrel.js, zamrel.d.ts, sample.js) and
# both DLLs, x64/Zamrel.dll and ia32/Zamrel.dll (named as process.arch names
# the width, which the binding picks by). The version is the kit's, from
# include/zamrel.h; bindings/node/package.json must carry the same.
# Usage: pack-npm.sh BUILD DIST   (BUILD holds x64/bin and x86/bin)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1 dist=$2

source "$root/scripts/lib/release.sh"
version=$(release_version)
declared=$(node -p 'require(process.argv[1]).version' "$root/bindings/node/package.json")
if [ -z "$version" ] || [ "$declared" != "$version" ]; then
  echo "pack-npm: bindings/node/package.json has version $declared, include/zamrel.h ${version:-none}" >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The same modes whatever the umask: npm packs them as they are.
install -m 0644 "$root"/bindings/node/{package.json,zamrel.js,zamrel.d.ts,sample.js} "$stage/"
install -m 0644 -D "$build/x64/bin/Zamrel.dll" "$stage/x64/Zamrel.dll"
install -m 0644 -D "$build/x86/bin/Zamrel.dll" "$stage/ia32/Zamrel.dll"

mkdir -p "$dist"
destination=$(cd "$dist" && pwd)
# --ignore-scripts: the package has none, and packing runs no one else's.
(cd "$stage" && npm pack --pack-destination "$destination" --ignore-scripts --loglevel=error >/dev/null)
test -f "$dist/zamrel-$version.tgz"

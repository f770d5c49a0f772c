#!/usr/bin/env bash
# Builds the Python wheels of the binding into OUTDIR:
#   zamrel-<version>-py3-none-win_amd64.whl   with BUILD/x64/bin/Zamrel.dll
#   zamrel-<version>-py3-none-win32.whl       with BUILD/x86/bin/Zamrel.dll
# Each holds the package zamrel (bindings/python/zamrel.py as its
# __init__.py) with its Zamrel.dll beside it, so that the binding's default
# path finds it, and py.typed; a binary wheel of its platform (platlib) with
# bindings/python/PACKAGE-README.md as its long description (bindings/python:
# pyproject.toml, setup.py). Built offline by Debian's build, setuptools and
# wheel (/usr/bin/python3: another python3 on PATH may lack them).
# Reproducible: the entries' times come from SOURCE_DATE_EPOCH (by default the
# last commit's date; 1980-01-01 outside a git checkout), wheel sorts the
# entries, and a fixed umask gives the files fixed permissions.
# Usage: pack-python.sh BUILD OUTDIR
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
python=/usr/bin/python3
umask 022  # the entries keep the permissions of the files setuptools writes

source "$root/scripts/lib/release.sh"
version=$(release_version)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for pair in x64:win_amd64 x86:win32; do
  arch=${pair%%:*} tag=${pair#*:}
  rm -rf "$stage/$arch"
  for file in pyproject.toml setup.py; do
    install -D -m 644 "$root/bindings/python/$file" "$stage/$arch/$file"
  done
  install -D -m 644 "$root/bindings/python/PACKAGE-README.md" "$stage/$arch/README.md"
  install -D -m 644 "$root/bindings/python/py.typed" "$stage/$arch/zamrel/py.typed"
  install -D -m 644 "$root/bindings/python/zamrel.py" "$stage/$arch/zamrel/__init__.py"
  install -D -m 644 "$build/$arch/bin/Zamrel.dll" "$stage/$arch/zamrel/Zamrel.dll"
  echo "$version" >"$stage/$arch/VERSION"
  (cd "$stage/$arch" && "$python" -m build --wheel --no-isolation --outdir "$out" \
     --config-setting=--build-option=--plat-name="$tag" .) >"$stage/$arch.log" 2>&1 \
    || { cat "$stage/$arch.log" >&2; echo "pack-python: the $tag wheel failed to build" >&2; exit 1; }
  wheel="$out/zamrel-$version-py3-none-$tag.whl"
  [ -f "$wheel" ] || { cat "$stage/$arch.log" >&2; echo "pack-python: no $wheel" >&2; exit 1; }
  echo "pack-python: $(basename "$wheel") ($arch Zamrel.dll)"
done

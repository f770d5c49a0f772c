#!/usr/bin/env bash
# Collects the release files from the builds into the dist folder. A missing
# file stops it with an error (cp fails), rather than leaving it out.
set -euo pipefail
build=$1 dist=$2
rm -rf "$dist"
mkdir -p "$dist/include"
cp include/zamrel.h "$dist/include/"
for arch in x86 x64; do
  mkdir -p "$dist/$arch"
  cp "$build/$arch/bin/Zamrel.dll" "$build/$arch/implib/Zamrel.dll.a" "$build/$arch/implib/Zamrel.lib" \
     "$build/$arch/bin/lockdemo.exe" "$build/$arch/bin/zamrel.exe" "$build/$arch/bin/locksim.exe" "$dist/$arch/"
done
mkdir -p "$dist/linux"
cp "$build/host/bin/locksim" "$dist/linux/"

# A checksum of every file, for whoever receives the kit.
(cd "$dist" && find . -type f ! -name SHA256SUMS | LC_ALL=C sort | sed 's|^\./||' | xargs sha256sum >SHA256SUMS)

#!/usr/bin/env bash
# Collects the release files from the builds into the dist folder; a file
# missing from the builds stops it (cp fails). The loose files, the zip of
# them beside, and under packages/ one folder for each installer's packages
# (scripts/lib/release.sh names them).
set -euo pipefail
build=$1 dist=$2
source scripts/lib/release.sh
rm -rf "$dist"
mkdir -p "$dist/include"
cp include/zamrel.h "$dist/include/"
for arch in x86 x64; do
  mkdir -p "$dist/$arch"
  cp "$build/$arch/bin/Zamrel.dll" "$build/$arch/implib/Zamrel.dll.a" "$build/$arch/implib/Zamrel.lib" \
     "$build/$arch/implib/Zamrel.def" \
     "$build/$arch/bin/lockdemo.exe" "$build/$arch/bin/zamrel.exe" "$build/$arch/bin/locksim.exe" "$dist/$arch/"
done
mkdir -p "$dist/linux"
cp "$build/host/bin/locksim" "$dist/linux/"

# The kit's guide and the language bindings (their sources and samples).
cp kit/README.md "$dist/"
mkdir -p "$dist/bindings"/{csharp,pascal,vb6,python,node}
cp bindings/csharp/Zamrel.cs bindings/csharp/Sample.cs "$dist/bindings/csharp/"
cp bindings/pascal/Zamrel.pas bindings/pascal/sample.dpr "$dist/bindings/pascal/"
cp bindings/vb6/Zamrel.bas bindings/vb6/Sample.bas "$dist/bindings/vb6/"
cp bindings/python/zamrel.py bindings/python/sample.py "$dist/bindings/python/"
cp bindings/node/zamrel.js bindings/node/zamrel.d.ts bindings/node/sample.js bindings/node/package.json "$dist/bindings/node/"
bash scripts/pack-agent.sh "$build" "$dist/agent" # the local agent for web front desks, with its OpenAPI document

# Everything above in one zip, named after the kit's version in zamrel.h.
version=$(release_version)
zip=$(release_zip "$version")
python3 scripts/pack-zip.py "$dist" "$dist/$zip.zip" "$zip"
bash scripts/pack-msi.sh "$dist/agent" "$dist" # the local agent as an MSI, for IT to push to front-desk PCs
bash scripts/pack-npm.sh "$build" "$dist/$(release_packages npm)"        # the Node binding as an npm package, both DLLs inside
bash scripts/pack-python.sh "$build" "$dist/$(release_packages python)"  # the Python wheels, one per width
bash scripts/pack-nuget.sh "$build" "$dist/$(release_packages nuget)"    # the C# binding and both DLLs as a NuGet package

# A checksum of every file, the zip too, for whoever receives the kit.
(cd "$dist" && find . -type f ! -name SHA256SUMS | LC_ALL=C sort | sed 's|^\./||' | xargs sha256sum >SHA256SUMS)

#!/usr/bin/env bash
# The release folder as a package installer meets it: laid out as
# scripts/dist.sh lays it (the names from scripts/lib/release.sh), with what
# pip could take for a package of its own: the kit's zip, the wheels
# (scripts/pack-python.sh) and the npm tarball (scripts/pack-npm.sh); the
# NuGet package is left out, as pip takes no .nupkg for anything.
# pip pointed at the release folder, or at the wheels' folder in it, on a
# platform no wheel is for (this Linux machine) must find nothing to install
# ("No matching distribution"), not take a file for a source package of
# zamrel ("does not appear to be a Python project"); pointed at the wheels'
# folder for Windows, it must install the wheel. (npm's folder holds npm's
# tarball under npm's own name: pip has no business there.) The same check must notice
# each misleading layout: the zip named Zamrel-<version>.zip, and the npm
# tarball among the wheels.
# Usage: check_release_folder.sh [BUILD]   (BUILD holds x64/bin and x86/bin)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
python=/usr/bin/python3
source "$root/scripts/lib/release.sh"
source "$root/scripts/lib/check.sh"
version=$(release_version)
work="$build/kit/release-folder"
rm -rf "$work"
mkdir -p "$work/packed/python" "$work/packed/npm" "$work/zip-contents"

bash "$root/scripts/pack-python.sh" "$build" "$work/packed/python" >"$work/pack.log" 2>&1 \
  && bash "$root/scripts/pack-npm.sh" "$build" "$work/packed/npm" >>"$work/pack.log" 2>&1 \
  || { check_fail "packing the wheels and the npm package" "$work/pack.log"; check_finish "release folder"; }
cp "$root/include/zamrel.h" "$work/zip-contents/"  # what the zip holds does not matter to pip

# lay_out FOLDER ZIP PYTHON_FOLDER NPM_FOLDER: a release folder with the zip
# ZIP.zip and the packages in those folders (relative to FOLDER).
lay_out() {
  mkdir -p "$1/$3" "$1/$4"
  python3 "$root/scripts/pack-zip.py" "$work/zip-contents" "$1/$2.zip" "$2"
  cp "$work"/packed/python/*.whl "$1/$3/"
  cp "$work"/packed/npm/*.tgz "$1/$4/"
}

# pip_install FOLDER TARGET LOG [pip options]: pip install zamrel from FOLDER
# alone, the machine's own pip settings left out.
pip_install() {
  local folder=$1 target=$2 log=$3
  shift 3
  env $(env | sed -n 's/^\(PIP_[A-Z_]*\)=.*/-u \1/p') PIP_CONFIG_FILE=/dev/null \
    "$python" -m pip install --disable-pip-version-check --no-input --no-index --find-links "$folder" \
    --target "$target" "$@" zamrel >"$log" 2>&1
}

# misread RELEASE: pip pointed at the release folder and at the wheels'
# folder in it, with no wheel for this platform; a check per folder: pip took
# nothing and said nothing but "No matching distribution found for zamrel".
misread() {
  local release=$1 folder log
  for folder in . "$(release_packages python)"; do
    log="$release.$(echo "$folder" | tr / -).log"
    if ! pip_install "$release/$folder" "$release.target" "$log" && grep -q 'No matching distribution found for zamrel' "$log" \
       && ! grep -q 'Processing \|Python project' "$log" && [ ! -e "$release.target/zamrel" ]; then
      check_ok "pip install --find-links $folder zamrel (no wheel for this platform): no matching distribution"
    else
      check_fail "pip install --find-links $folder zamrel (no wheel for this platform): $(grep -m1 -E 'ERROR|Successfully' "$log" || echo "exit 0")"
    fi
    rm -rf "$release.target"
  done
}

release="$work/release"
lay_out "$release" "$(release_zip "$version")" "$(release_packages python)" "$(release_packages npm)"
echo "== the release folder: $(cd "$release" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')"
misread "$release"
for platform in win_amd64 win32; do
  if pip_install "$release/$(release_packages python)" "$work/$platform" "$work/$platform.log" \
       --platform "$platform" --only-binary=:all: --no-deps \
     && grep -q "zamrel-$version-py3-none-$platform.whl" "$work/$platform.log" && [ -f "$work/$platform/zamrel/py.typed" ]; then
    check_ok "pip install --find-links $(release_packages python) --platform $platform zamrel: the $platform wheel"
  else
    check_fail "pip install --find-links $(release_packages python) --platform $platform zamrel:" "$work/$platform.log"
  fi
done

# Each misleading layout must be noticed: NAME|ZIP|PYTHON_FOLDER|NPM_FOLDER.
faults=(
  "the zip named Zamrel-$version.zip|Zamrel-$version|$(release_packages python)|$(release_packages npm)"
  "the npm tarball among the wheels|$(release_zip "$version")|$(release_packages python)|$(release_packages python)"
)
for i in "${!faults[@]}"; do
  IFS='|' read -r name zip python_folder npm_folder <<<"${faults[$i]}"
  lay_out "$work/fault-$i" "$zip" "$python_folder" "$npm_folder"
  # (in a subshell: its checks are the fault's, not this script's)
  (misread "$work/fault-$i") >"$work/fault-$i.log"
  grep '^FAIL ' "$work/fault-$i.log" >"$work/fault-$i.fails" || true
  check_noticed "$name" "Python project" "$work/fault-$i.fails"
done

check_finish "release folder"

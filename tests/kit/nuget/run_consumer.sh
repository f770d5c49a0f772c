#!/usr/bin/env bash
# Runs PackageConsumer (built and published by run_nuget_tests.sh) under Wine
# 64-bit against the simulator: first as built, from the package folder, then
# as published, with the package folder gone. Each time the binding and
# Zamrel.dll must come from where the package put them, and the card calls
# must work. Takes the lock service port: run it under scripts/port-lock.
# Usage: run_consumer.sh BUILD VERSION
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "$1" && pwd)
version=$2
run="$build/nuget-test"
bin="$run/consumer/bin/Release/netcoreapp2.2"

source "$root/scripts/lib/locksim.sh"
source "$root/scripts/lib/dotnet.sh"
source "$root/scripts/lib/check.sh"
wineserver_keep  # one for the two runs (or run_nuget_tests.sh's)

cd "$run"
start_locksim "$build/host/bin/locksim" locksim.log

# loaded_from LOG LABEL EXPECTED: LOG's line "LABEL: ..." must name EXPECTED
# (a Linux path, compared as Wine's Windows path) and that file must exist.
loaded_from() {
  local line wanted
  line=$(grep -m1 "^$2: " "$1") || line="$2: (missing)"
  wanted="$2: $(windows_path "$3")"
  if [ "$line" = "$wanted" ] && [ -f "$3" ]; then check_ok "$line"
  else check_fail "$line (expected ${wanted#*: })"; fi
}

# consume LOG FOLDER TITLE: runs FOLDER's PackageConsumer into LOG, shows it,
# and its last line must say every check passed.
consume() {
  local start=$SECONDS code=0
  dotnet_logged "$1" "$2/PackageConsumer.dll" || code=$?
  sed -i 's/\r$//' "$1"
  echo "== PackageConsumer $3, in $((SECONDS - start)) s"
  cat "$1"
  check "PackageConsumer $3: exit code $code, all its checks passed" \
    test "$code" -eq 0 -a "$(tail -1 "$1")" = 'nuget consumer: all checks passed'
}

# As built: nothing of the package beside the program (build/Zamrel.targets,
# for packages.config projects, does nothing here); the .NET host finds
# both files in the package folder through the build's deps.json.
package_folder="$run/packages/zamrel/$version"
for file in Zamrel.dll ZamrelBinding.dll x86/Zamrel.dll x64/Zamrel.dll; do
  check "$file was not copied beside the built program" test ! -e "$bin/$file"
done
consume built.log "$bin" "as built, from the package folder"
loaded_from built.log binding "$package_folder/lib/netstandard2.0/ZamrelBinding.dll"
loaded_from built.log native "$package_folder/runtimes/win-x64/native/Zamrel.dll"
check "the binding references .NET Standard 2.0 alone" grep -qx 'binding references: netstandard 2\.0\.0\.0' built.log

# As published, for a front-desk PC: the publish folder alone.
rm -rf "$run/packages"
publish="$bin/publish"
consume published.log "$publish" "as published, with the package folder removed"
loaded_from published.log binding "$publish/ZamrelBinding.dll"
loaded_from published.log native "$publish/runtimes/win-x64/native/Zamrel.dll"
check "the publish folder has runtimes/win-x86/native/Zamrel.dll for a 32-bit process too" \
  test -f "$publish/runtimes/win-x86/native/Zamrel.dll"
check_finish "nuget consumer"

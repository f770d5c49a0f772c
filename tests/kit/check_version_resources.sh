#!/usr/bin/env bash
# Every shipped Windows file carries a version resource with the kit's
# version from zamrel.h, a description and its file name, as read by
# wrestool (icoutils). Usage: check_version_resources.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="${1:-$root/build}"
source "$root/scripts/lib/release.sh"
source "$root/scripts/lib/check.sh"
version=$(release_version)
for arch in x86 x64; do
  for file in Zamrel.dll lockdemo.exe zamrel.exe locksim.exe; do
    # The resource's strings, one key or value a line: "FileVersion", "1.0.0", ...
    fields=$(wrestool -x --raw -t 16 "$build/$arch/bin/$file" | strings -el)
    value() { grep -A1 -x "$1" <<<"$fields" | sed -n 2p; }
    if [ "$(value FileVersion)" = "$version" ] && [ "$(value ProductVersion)" = "$version" ] &&
       [ "$(value OriginalFilename)" = "$file" ] && [ -n "$(value FileDescription)" ]; then
      check_ok "$arch/$file: $(value FileDescription), $(value FileVersion)"
    else
      check_fail "$arch/$file: version resource:"; echo "$fields" | sed 's/^/  /'
    fi
  done
done
check_finish "version resources"

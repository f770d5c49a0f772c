#!/usr/bin/env bash
# Makes the agent's Windows Installer package, OUT/zamrel-agent-VERSION.msi,
# from a packed agent folder (scripts/pack-agent.sh) and
# agent/zamrel-agent.wxs, with Debian's wixl (msitools).
# VERSION defaults to agent/package.json's.
# The same inputs give the same bytes: the product and package codes are
# made from the version, the files' times are fixed, and since wixl writes
# its tables and strings in an order that changes from run to run, the
# package is written again with msibuild, table by table in name order.
# Usage: pack-msi.sh AGENT_DIR OUT [VERSION]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
agent=$(cd "$1" && pwd)
out=$2
version=${3:-$(node -p "require('$root/agent/package.json').version")}
for tool in wixl msibuild msiinfo; do
  command -v "$tool" >/dev/null || { echo "pack-msi: $tool is missing (Debian's wixl and msitools)" >&2; exit 1; }
done
# One fixed time for the files in the package (its cabinet keeps them).
stamp='2026-01-01 00:00:00'

codes=$(python3 - "$version" <<'PY'
import sys, uuid
upgrade = uuid.UUID('6C1F4E0B-3A57-4E8C-9D52-2F0A7B9E4D31')  # as in zamrel-agent.wxs
version = sys.argv[1]
print(str(uuid.uuid5(upgrade, 'product ' + version)).upper(), str(uuid.uuid5(upgrade, 'package ' + version)).upper())
PY
)
read -r product package <<<"$codes"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/tables"
for f in zamrel-agent.exe zamrel-agentw.exe koffi.node Zamrel.dll openapi.json THIRD-PARTY-LICENSES.txt; do
  cp "$agent/$f" "$work/files/"
done
cp "$root/agent/zamrel-agent.wxs" "$work/files/"
touch -d "$stamp" "$work/files/"*
(cd "$work/files" && wixl -a x64 -D Version="$version" -D ProductCode="$product" -D PackageCode="$package" \
  -o "$work/wixl.msi" zamrel-agent.wxs) 2>"$work/wixl.log" || { cat "$work/wixl.log" >&2; exit 1; }
[ -s "$work/wixl.msi" ] || { echo "pack-msi: wixl made no package:" >&2; cat "$work/wixl.log" >&2; exit 1; }

# Written again in a fixed order (the tables, the cabinet, the summary).
msi="$work/zamrel-agent.msi"
build() { msibuild "$msi" "$@"; }
for table in $(msiinfo tables "$work/wixl.msi" | grep -v '^_' | LC_ALL=C sort); do
  # The rows in order too, after the three lines that name the columns.
  msiinfo export "$work/wixl.msi" "$table" >"$work/tables/export"
  { head -n 3 "$work/tables/export"; tail -n +4 "$work/tables/export" | LC_ALL=C sort; } >"$work/tables/$table.idt"
  (cd "$work/tables" && build -i "$table.idt")
done
for stream in $(msiinfo streams "$work/wixl.msi" | grep -v 'SummaryInformation' | LC_ALL=C sort); do
  msiinfo extract "$work/wixl.msi" "$stream" >"$work/tables/$stream"
  (cd "$work/tables" && build -a "$stream" "$stream")
done
build -s "Zamrel Agent $version" Zamrel "x64;1033" "{$package}"
# msibuild's summary says the files lie beside the package; they are in its
# cabinet: the word count (property 15) says so, 2 (Debian's python3-olefile).
/usr/bin/python3 - "$msi" <<'PY'
import struct, sys, olefile
ole = olefile.OleFileIO(sys.argv[1], write_mode=True)
name = '\x05SummaryInformation'
data = bytearray(ole.openstream(name).read())
section = struct.unpack_from('<I', data, 44)[0]   # after the header and the one section's FMTID
count = struct.unpack_from('<I', data, section + 4)[0]
for i in range(count):
    pid, offset = struct.unpack_from('<II', data, section + 8 + 8 * i)
    if pid == 15:
        assert struct.unpack_from('<I', data, section + offset)[0] == 3  # VT_I4
        struct.pack_into('<i', data, section + offset + 4, 2)
        break
else:
    sys.exit('pack-msi: the summary has no word count')
ole.write_stream(name, bytes(data))
ole.close()
PY
# Every table came through whole.
for table in $(msiinfo tables "$work/wixl.msi" | grep -v '^_'); do
  cmp -s <(msiinfo export "$work/wixl.msi" "$table" | LC_ALL=C sort) <(msiinfo export "$msi" "$table" | LC_ALL=C sort) ||
    { echo "pack-msi: the table $table differs after writing the package again" >&2; exit 1; }
done

mkdir -p "$out"
cp "$msi" "$out/zamrel-agent-$version.msi"
echo "pack-msi: $out/zamrel-agent-$version.msi (product code {$product})"

#!/usr/bin/env bash
# Installs, from the npm registry, what the C# binding's tests compile and run
# on: the Windows x64 .NET Core SDK (dotnet.exe, the C# compiler csc.dll and
# the shared framework; run under Wine 64-bit) and the 32-bit .NET Core
# runtime (for the emulated 32-bit guest), pinned in the lock file of
# scripts/lib/toolchains.sh's dotnet_manifest, into its dotnet_dir.
# Idempotent: nothing is fetched while the installed lock file is current.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/npm.sh"
source "$root/scripts/lib/toolchains.sh"

# Windows packages on a Linux machine: --os/--cpu/--force let npm take them,
# --ignore-scripts runs nothing of theirs here. Both programs must be there.
[ -f "$dotnet_runtime_x86/dotnet.exe" ] || rm -rf "$dotnet_dir"
npm_install_locked "the .NET Core SDK" "$dotnet_manifest" "$dotnet_dir" \
  "${dotnet_sdk#"$dotnet_dir/"}/dotnet.exe" --os=win32 --cpu=x64 --force --ignore-scripts

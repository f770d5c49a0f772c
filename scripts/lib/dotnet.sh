# shellcheck shell=bash
# Sourced by the scripts that use the Windows .NET Core SDK under Wine 64-bit
# (scripts/lib/toolchains.sh names where set-up puts it): how its programs
# run. Sourcing it turns off the SDK's telemetry, banner and first-run work.
#   dotnet_logged [--timeout SECONDS] LOG ARGUMENT...
#                          the SDK's dotnet.exe under Wine, its output in LOG
#                          (wine_logged of scripts/lib/wine.sh)
#   dotnet_package_cache LOG
#                          expands the SDK's own package cache (its
#                          nuGetPackagesArchive.lzma into
#                          sdk/NuGetFallbackFolder) unless it is there: what
#                          an offline restore of .NET Standard takes
#   dotnet_framework       the shared framework's folder (named after its
#                          version)
#   dotnet_csc_dll         the SDK's C# compiler (in sdk/VERSION/Roslyn/bincore)
#   dotnet_csc LOG OUTPUT [OPTION_OR_SOURCE...]
#                          the SDK's C# compiler (csc.dll) against the shared
#                          framework's assemblies (no NuGet restore), warnings
#                          as errors, its output in LOG; OUTPUT gets a
#                          runtimeconfig.json for that framework
# shellcheck source=scripts/lib/toolchains.sh
source "$(dirname "${BASH_SOURCE[0]}")/toolchains.sh"
# shellcheck source=scripts/lib/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"

export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
dotnet_framework=$(ls -d "$dotnet_sdk"/shared/Microsoft.NETCore.App/*/ 2>/dev/null | tail -1)
dotnet_framework=${dotnet_framework%/}
dotnet_csc_dll=$(ls "$dotnet_sdk"/sdk/*/Roslyn/bincore/csc.dll 2>/dev/null | tail -1)

dotnet_logged() {
  local limit=()
  if [ "$1" = --timeout ]; then limit=("$1" "$2"); shift 2; fi
  local log=$1
  shift
  wine_logged "${limit[@]}" "$log" "$dotnet_sdk/dotnet.exe" "$@"
}

dotnet_package_cache() {
  # The SDK marks a finished expansion with a file.
  ! ls "$dotnet_sdk"/sdk/NuGetFallbackFolder/*.dotnetSentinel >/dev/null 2>&1 || return 0
  echo "$(basename "$0"): expanding the .NET SDK's package cache (once, about a minute)"
  (unset DOTNET_SKIP_FIRST_TIME_EXPERIENCE; dotnet_logged "$1" internal-reportinstallsuccess zamrel) || { cat "$1"; return 1; }
}

# What the programs compiled here use of the framework (implementation
# assemblies: the SDK's reference packs come only through NuGet).
dotnet_references=()
for dotnet_assembly in System.Private.CoreLib System.Runtime System.Runtime.Extensions System.Runtime.InteropServices \
                       System.Console System.Collections System.Collections.Concurrent System.Linq System.IO.FileSystem \
                       System.Threading System.Threading.Thread System.Threading.Tasks System.Text.Encoding.Extensions \
                       System.Net.Primitives System.Net.Sockets Microsoft.Win32.Primitives; do
  dotnet_references+=("-r:$(windows_path "$dotnet_framework/$dotnet_assembly.dll")")
done
unset dotnet_assembly

dotnet_csc() {
  local log=$1 output=$2
  shift 2
  dotnet_logged "$log" "$(windows_path "$dotnet_csc_dll")" -nologo -noconfig -nostdlib -warnaserror \
    "${dotnet_references[@]}" -out:"$output" "$@" || return 1
  cat >"${output%.dll}.runtimeconfig.json" <<JSON
{ "runtimeOptions": { "tfm": "netcoreapp2.2",
                      "framework": { "name": "Microsoft.NETCore.App", "version": "$(basename "$dotnet_framework")" } } }
JSON
}

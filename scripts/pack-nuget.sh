#!/usr/bin/env bash
# Makes the NuGet package OUT/Zamrel.<version>.nupkg: the C# binding compiled
# for .NET Standard 2.0 with its documentation file, BUILD/x86 and BUILD/x64's
# Zamrel.dll under runtimes/win-x86/native and runtimes/win-x64/native,
# build/Zamrel.targets (for packages.config projects) and a readme
# (bindings/csharp: ZamrelBinding.csproj, Zamrel.nuspec).
#
# Built and packed by the Windows .NET Core SDK (scripts/lib/dotnet.sh: `dotnet
# pack`, NuGet 4.9) under Wine 64-bit, offline: the .NET Standard reference
# assemblies come from the SDK's own package cache, which the SDK expands on
# first use (its nuGetPackagesArchive.lzma into sdk/NuGetFallbackFolder).
#
# NuGet 4.9 knows no <readme> (NuGet 5.10 and later show the package's
# README.md by it) and leaves it out of the nuspec it writes: it is put back
# afterwards. NuGet 4.9 also writes each entry's time, a random name for the
# core-properties part and random relationship ids. Afterwards the nuspec
# gets its <readme>, the core-properties part is
# named after a hash of the package's contents and the ids after a hash of
# their targets (Archive::Zip: the other entries' compressed bytes are kept
# as the packer wrote them), then strip-nondeterminism sets every entry's time
# to one fixed time and sorts the entries.
# Usage: pack-nuget.sh BUILD OUT
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
source "$root/scripts/lib/release.sh"
source "$root/scripts/lib/dotnet.sh"
version=$(release_version)
work="$build/nuget"

rm -rf "$work"
mkdir -p "$work/src" "$work/out"
dotnet_package_cache "$work/first-use.log"

cp "$root/bindings/csharp/ZamrelBinding.csproj" "$root/bindings/csharp/Zamrel.nuspec" \
   "$root/bindings/csharp/PACKAGE-LICENSE.txt" "$root/bindings/csharp/PACKAGE-README.md" \
   "$root/bindings/csharp/Zamrel.targets" "$root/bindings/csharp/Zamrel.cs" "$work/src/"
# No package source: NETStandard.Library comes from the SDK's own cache.
cat >"$work/src/NuGet.Config" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources><clear /></packageSources>
</configuration>
XML
export NUGET_PACKAGES
NUGET_PACKAGES=$(windows_path "$work/packages")
# No build server or node left running after the build.
if ! (cd "$work/src" && dotnet_logged "$work/pack.log" pack -nologo -v:m -c Release -nodeReuse:false \
        -p:UseSharedCompilation=false -p:Version="$version" \
        -p:ZamrelDllX86="$(windows_path "$build/x86/bin/Zamrel.dll")" \
        -p:ZamrelDllX64="$(windows_path "$build/x64/bin/Zamrel.dll")" \
        -p:PackageOutputPath="$(windows_path "$work/out")"); then
  echo "pack-nuget: dotnet pack failed:" >&2; cat "$work/pack.log" >&2; exit 1
fi
package="$work/out/Zamrel.$version.nupkg"
[ -f "$package" ] || { echo "pack-nuget: dotnet pack made no $package" >&2; cat "$work/pack.log" >&2; exit 1; }

perl -MArchive::Zip=:ERROR_CODES -MDigest::SHA=sha256_hex -e '
  my $path = shift;
  my $zip = Archive::Zip->new;
  $zip->read($path) == AZ_OK or die "pack-nuget: cannot read $path\n";
  my @parts = $zip->membersMatching(q{^package/services/metadata/core-properties/[0-9a-f]+\.psmdcp$});
  my $rels = $zip->memberNamed("_rels/.rels");
  die "pack-nuget: expected one core-properties part and _rels/.rels\n" unless @parts == 1 && $rels;
  my $nuspec = $zip->memberNamed("Zamrel.nuspec") or die "pack-nuget: no Zamrel.nuspec\n";
  my $manifest = $nuspec->contents;
  $manifest =~ s{(\n(\s*)<license [^\n]*</license>)}{$1\n$2<readme>README.md</readme>} == 1
    or die "pack-nuget: no <license> line in the nuspec to put <readme> after\n";
  $nuspec->contents($manifest);
  my $old = $parts[0]->fileName;
  my $digest = Digest::SHA->new(256);
  for my $member (sort { $a->fileName cmp $b->fileName } $zip->members) {
    next if $member == $rels || $member == $parts[0];
    $digest->add($member->fileName, "\0", scalar $member->contents, "\0");
  }
  $digest->add(scalar $parts[0]->contents);
  my $new = "package/services/metadata/core-properties/" . substr($digest->hexdigest, 0, 32) . ".psmdcp";
  my $text = $rels->contents;
  $text =~ s{Target="/\Q$old\E"}{Target="/$new"} or die "pack-nuget: _rels/.rels does not name $old\n";
  my $relationships = () = $text =~ /<Relationship /g;
  my $renamed = $text =~ s{Target="([^"]+)" Id="R[0-9a-fA-F]+"}{"Target=\"$1\" Id=\"R" . substr(sha256_hex($1), 0, 16) . "\""}ge;
  die "pack-nuget: renamed $renamed of $relationships relationship ids\n" unless $renamed == $relationships;
  $rels->contents($text);
  $parts[0]->fileName($new);
  $zip->overwrite == AZ_OK or die "pack-nuget: cannot write $path\n";
' "$package"
strip-nondeterminism --type zip "$package" >/dev/null

# Archive::Zip rewrites the file as a private temporary one: give it the
# mode every other file of the release has.
install -m 0644 "$package" "$out/"
echo "pack-nuget: $out/Zamrel.$version.nupkg"

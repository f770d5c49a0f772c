#!/usr/bin/env bash
# Checks that the release is reproducible: `make dist` in two fresh clones of
# the committed tree, in two folders of different names and depths, must give
# byte-identical files in dist/. Prints the differing files, if any.
# Usage: check-reproducible.sh [WORKDIR]   (default: a new folder in /tmp)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${1:-$(mktemp -d /tmp/zamrel-reproducible.XXXXXX)}
a=$work/first
b=$work/second/a-longer-folder-name
rm -rf "$a" "$b"
mkdir -p "$(dirname "$b")"
git clone -q "$root" "$a"
git clone -q "$root" "$b"
echo "check-reproducible: commit $(git -C "$a" rev-parse --short HEAD), built in $a and in $b"

started=$SECONDS
for clone in "$a" "$b"; do
  make -C "$clone" --no-print-directory dist >"$clone.log" 2>&1 \
    || { echo "check-reproducible: make dist failed in $clone; the end of $clone.log:" >&2; tail -30 "$clone.log" >&2; exit 1; }
done
echo "check-reproducible: both builds took $((SECONDS - started)) s"

(cd "$a/dist" && sha256sum -c --quiet SHA256SUMS) || { echo "check-reproducible: dist/SHA256SUMS does not match the files" >&2; exit 1; }
if diff -r "$a/dist" "$b/dist"; then
  echo "check-reproducible: $(cd "$a/dist" && find . -type f | wc -l) files in dist/ are identical in both builds"
  rm -rf "$work"
else
  echo "check-reproducible: FAILED: the files above differ (builds kept in $work)" >&2
  exit 1
fi

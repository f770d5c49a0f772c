#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the test suite use.
# Idempotent: packages already present are not fetched again.
set -euo pipefail

packages=(
  cmake make ninja-build git python3
  g++ googletest libgtest-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  llvm clang lld libclang-rt-14-dev
  mono-mcs fp-compiler fp-units-base fpc-source icoutils
  wine wine64
  xvfb xauth x11-utils openbox imagemagick fonts-wqy-zenhei fonts-arphic-ukai fonts-arphic-uming
  qemu-system-x86 debootstrap e2fsprogs debian-archive-keyring
  pkgconf libcpp-httplib-dev chromium nodejs
  python3-build python3-setuptools python3-wheel python3-pip
  strip-nondeterminism libarchive-zip-perl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Some Node.js builds bring npm along; Debian's comes in a package of its own.
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm, for the Node binding's test kit (any recent npm will do; a Node.js
# installed from elsewhere may bring its own).
if ! command -v npm >/dev/null 2>&1; then
  echo "setup: installing nodejs npm"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
bash "$(dirname "${BASH_SOURCE[0]}")/setup-node-kit.sh"
bash "$(dirname "${BASH_SOURCE[0]}")/setup-dotnet-kit.sh"
bash "$(dirname "${BASH_SOURCE[0]}")/setup-agent.sh"

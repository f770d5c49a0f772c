#!/usr/bin/env bash
# Builds the emulated machine that runs the 32-bit Windows builds: this
# machine's kernel cannot execute 32-bit x86 code, so they run under 32-bit
# Wine inside a Debian guest booted by qemu-system-x86_64 (software emulation).
#
# The result lives in a cache outside the clone, keyed on a hash of this
# script, so a machine that already has it reuses it and a change here
# rebuilds it:   CACHE/KEY/{rootfs.img,vmlinuz,initrd.img}
# Writes that folder's path to RESULT, a file of the caller's: never to
# standard output, where the tools below may write too. Their output goes to
# the build log (CACHE/KEY.partial/build.log, shown when a step fails).
# Usage: build-image.sh RESULT [CACHE]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
result=$1
cache=${2:-/var/cache/zamrel-x86-guest}
# The Debian mirror apt uses on this machine.
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
key=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
dir=$cache/$key

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9    # one build at a time; a second caller waits and then reuses it
rm -f "$result"
if [ -f "$dir/ready" ]; then
  echo "$dir" >"$result"
  exit 0
fi

echo "x86-guest: building the guest image in $dir (several minutes)" >&2
started=$SECONDS
rm -rf "$dir" "$cache"/*.partial
work=$cache/$key.partial
root=$work/root
mkdir -p "$work"
log=$work/build.log
# Runs one step with its output in the build log; on failure shows its end.
step() {
  echo "== $*" >>"$log"
  "$@" >>"$log" 2>&1 || { echo "x86-guest: image step failed: $1; the end of $log:" >&2; tail -30 "$log" >&2; exit 1; }
}

# amd64 base: the guest kernel runs 64-bit; Wine's 32-bit half comes from i386.
# iproute2 brings up loopback (the tests' fake lock service listens on it);
# xvfb, x11-utils and x11-apps give the demo a display, a window list and a
# screenshot.
step debootstrap --variant=minbase --arch=amd64 \
  --include=linux-image-amd64,kmod,iproute2,procps,xvfb,x11-utils,x11-apps,openbox \
  bookworm "$root" "$mirror"

# In a private mount namespace, so /proc and /dev in the chroot vanish with it.
# The i386 X libraries and the Chinese fonts are what the host's 64-bit Wine
# has (scripts/setup.sh), so the demo sees the same display in both builds.
step unshare --mount --propagation private chroot "$root" /bin/sh -euc '
  mount -t proc proc /proc
  mount -t devtmpfs dev /dev 2>/dev/null || true
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture i386
  apt-get update -q
  apt-get install -y -q --no-install-recommends wine wine32:i386 \
    libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386 \
    libxcomposite1:i386 libxinerama1:i386 libxfixes3:i386 libxxf86vm1:i386 \
    fonts-wqy-zenhei fonts-arphic-ukai fonts-arphic-uming
  apt-get clean
  rm -rf /var/lib/apt/lists/*
'

# PID 1 of the guest: mounts what the initramfs did not, brings up loopback,
# runs the job the host put in the 9p shared folder, writes its exit code
# there and powers off. The job lives outside the image, so changing what runs
# does not mean rebuilding the image.
cat >"$root/sbin/zamrel-init" <<'EOF'
#!/bin/sh
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs shm /dev/shm
mount -t tmpfs tmp /tmp
ip link set lo up
modprobe 9pnet_virtio; modprobe 9p
mkdir -p /mnt/share
rc=125
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share /mnt/share; then
  echo "guest: running job" > /dev/ttyS0
  sh /mnt/share/job.sh > /mnt/share/job.log 2>&1
  rc=$?
  echo "$rc" > /mnt/share/exit-code
  sync
  umount /mnt/share
fi
echo "guest: job ended with $rc, powering off" > /dev/ttyS0
sync
mount -o remount,ro /
echo o > /proc/sysrq-trigger
sleep 60
EOF
chmod 755 "$root/sbin/zamrel-init"
echo zamrel-x86-guest >"$root/etc/hostname"
# debootstrap writes no hosts file; without it "localhost" does not resolve,
# which it always does on Windows.
printf '127.0.0.1\tlocalhost zamrel-x86-guest\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"

cp "$root"/boot/vmlinuz-* "$work/vmlinuz"
cp "$root"/boot/initrd.img-* "$work/initrd.img"
rm -rf "$root/boot"/* "$root/usr/share/doc" "$root/usr/share/man"

# Room for the Wine prefix and the tests' files on top of what is there.
size_mb=$(( $(du -sm "$root" | cut -f1) + 1024 ))
step mkfs.ext4 -q -F -L zamrel-root -d "$root" "$work/rootfs.img" "${size_mb}M"
rm -rf "$root"

# Make the 32-bit Wine prefix once, inside the guest, into the image itself:
# it takes a minute or more under emulation, and every later run starts from it.
share=$work/share
mkdir -p "$share"
cat >"$share/job.sh" <<'EOF'
set -e
export WINEARCH=win32 WINEPREFIX=/opt/wineprefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot -i
wineserver -w
# As in the x64 prefix (scripts/wine-run): Wine draws message boxes with
# SimSun, which Debian lacks; name a CJK font that renders Chinese small.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /t REG_SZ /d 'AR PL UMing CN' /f
wineserver -w
grep -q 'AR PL UMing CN' /opt/wineprefix/user.reg
test -f /opt/wineprefix/system.reg
test -d /opt/wineprefix/drive_c/windows/system32
EOF
ZAMREL_GUEST_TIMEOUT=1200 ZAMREL_GUEST_PERSIST=1 \
  "$here/boot.sh" "$work" "$share" >>"$log" 2>&1 || { echo "x86-guest: making the Wine prefix failed" >&2; tail -40 "$log" "$share/job.log" >&2 || true; exit 1; }
rm -rf "$share"

mv "$work" "$dir"
touch "$dir/ready"
# Drop images made by older versions of this script.
for old in "$cache"/*/; do
  [ "${old%/}" = "$dir" ] || rm -rf "${old%/}"
done
echo "x86-guest: image ready in $((SECONDS - started)) s" >&2
echo "$dir" >"$result"

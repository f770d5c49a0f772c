#!/usr/bin/env bash
# Boots the guest made by build-image.sh, which runs SHARE/job.sh and writes
# its exit code to SHARE/exit-code. Exits with that code; 124 if the guest
# did not finish in time, 125 if it ended without reporting one.
# Usage: boot.sh IMAGEDIR SHARE
#   ZAMREL_GUEST_TIMEOUT  seconds before the guest is killed (default 1800)
#   ZAMREL_GUEST_PERSIST  1 to keep the guest's writes in the image (used
#                         when making the image); otherwise they are dropped.
set -uo pipefail
image=$1 share=$(cd "$2" && pwd)
limit=${ZAMREL_GUEST_TIMEOUT:-1800}
snapshot=on
[ "${ZAMREL_GUEST_PERSIST:-0}" = 1 ] && snapshot=off
rm -f "$share/exit-code"

# No KVM here: plain TCG, one host thread per guest CPU. The default CPU
# model on purpose: with "-cpu max" the guest kernel oopses inside Wine.
# No network card: the guest needs nothing from outside, and its loopback
# is its own, so its tests' port cannot clash with the host's.
timeout --kill-after=20 "$limit" qemu-system-x86_64 \
  -accel tcg,thread=multi -smp 2 -m 2048 \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "console=ttyS0 root=/dev/vda rw init=/sbin/zamrel-init panic=-1 quiet" \
  -drive "file=$image/rootfs.img,format=raw,if=virtio,snapshot=$snapshot" \
  -virtfs "local,path=$share,mount_tag=share,security_model=none,id=share" \
  -nic none -display none -serial stdio -monitor none -no-reboot \
  </dev/null >"$share/console.log" 2>&1
qemu_rc=$?

if [ "$qemu_rc" -eq 124 ] || [ "$qemu_rc" -eq 137 ]; then
  echo "x86-guest: the guest did not finish within $limit s; its console:" >&2
  tail -40 "$share/console.log" >&2
  exit 124
fi
if [ ! -s "$share/exit-code" ]; then
  echo "x86-guest: the guest ended (qemu $qemu_rc) without a result; its console:" >&2
  tail -40 "$share/console.log" >&2
  exit 125
fi
exit "$(cat "$share/exit-code")"

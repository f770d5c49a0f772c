# Runs inside the emulated 32-bit guest, from scripts/x86-guest's job on one
# of its lanes (with /bin/sh, in the lane's folder beside the x86 DLL and
# locksim.exe, the lane's wineserver up): the C# sample and LinkTest on the 32-bit
# .NET Core runtime, against locksim.exe; then LinkTest --restart with the
# simulator stopped. Each program's output goes to
# /mnt/share/csharp/out, with its exit code and time in NAME.rc.
out=/mnt/share/csharp/out
mkdir -p "$out"
cp -r /mnt/share/csharp/. ./

# The guest's loopback is its own: no other run shares this port.
wine locksim.exe --delay 300 --chip 5A3C91E2 >locksim.log 2>&1 &
simulator=$!
# Until it listens, or has ended, or 5 minutes have gone by (the guest is
# slow, more so on a busy host; only a simulator that hangs takes that long).
i=0
failed=""
until grep -q '^locksim: lock service simulator listening on 127\.0\.0\.1:' locksim.log; do
  if ! kill -0 "$simulator" 2>/dev/null; then
    grep -q '^locksim: lock service simulator listening on 127\.0\.0\.1:' locksim.log && break
    failed="the simulator (locksim.exe) ended before it listened"
  elif [ $i -ge 600 ]; then
    failed="the simulator (locksim.exe) was not listening after 5 minutes"
  fi
  [ -z "$failed" ] || break
  sleep 0.5
  i=$((i + 1))
done

run() {
  name=$1; shift
  start=$(date +%s)
  timeout -k 10 900 wine dotnet/dotnet.exe "$@" >"$out/$name.log" 2>&1
  echo "$? $(( $(date +%s) - start ))" >"$out/$name.rc"
}
if [ -n "$failed" ]; then
  # Not run: each says why, and counts as failed (x86_guest.sh check).
  for name in sample link_test; do
    { echo "not run: $failed; its log:"; sed 's/^/  | /' locksim.log; } >"$out/$name.log"
    echo "not-run 0" >"$out/$name.rc"
  done
else
  run sample ZamrelSample.dll
  run link_test LinkTest.dll "Z:$(pwd | tr / '\\')\\locksim.log"
fi
kill "$simulator" 2>/dev/null
wait "$simulator" 2>/dev/null
cp locksim.log "$out/locksim.log"
# The lock service away and restarted: the program is the lock service itself.
run restart_test LinkTest.dll --restart
# The outcome is in the files above; this job's own status is not read.
exit 0

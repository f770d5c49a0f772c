# Runs inside the guest (as its job.sh, with /bin/sh): every *_tests.exe of
# the 32-bit build under 32-bit Wine, side by side, the jobs of other tests in
# the share's folders (SHARE/NAME/job.sh), then a start-up check of the demo.
# Each program's output and exit code go to /mnt/share/out, which the host
# prints. Exits 0 only when everything passed.
export WINEARCH=win32 WINEPREFIX=/opt/wineprefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Everything here runs several times slower than on the host, more so when
# the host is busy: the tests' upper time bounds are multiplied by this.
export ZAMREL_TEST_TIME_FACTOR=6
job=/mnt/share/job.sh
out=/mnt/share/out

# job.sh --one NAME [LOG]: one test program in a network namespace of its own (its
# own loopback, so its own lock service port), with its own wineserver (a
# private /tmp/.wine-0) on a copy-on-write view of the prefix, in a folder of
# its own (the programs may write files beside themselves, and the folder
# holding Zamrel.dll is the current folder, as in a hotel install).
if [ "${1:-}" = --one ]; then
  exec unshare --net --mount --propagation private sh "$job" --inside "$2" "${3:-$2}"
fi
if [ "${1:-}" = --inside ]; then
  name=$2 log=$3
  ip link set lo up
  mkdir -p /tmp/.wine-0
  mount -t tmpfs -o mode=700 wine-sockets /tmp/.wine-0
  mkdir /tmp/.wine-0/changes /tmp/.wine-0/work
  mount -t overlay overlay \
    -o "lowerdir=$WINEPREFIX,upperdir=/tmp/.wine-0/changes,workdir=/tmp/.wine-0/work" "$WINEPREFIX"
  mkdir -p "/tmp/run-$log"
  cp -r /mnt/share/bin/. "/tmp/run-$log/"
  cd "/tmp/run-$log" || exit 1
  start=$(date +%s)
  # A hung program must not hold up the rest.
  timeout -k 10 900 wine "$name.exe" --gtest_color=no >"$out/$log.log" 2>&1
  echo "$? $(( $(date +%s) - start ))" >"$out/$log.rc"
  wineserver -k
  exit 0
fi

mkdir -p "$out" /tmp/run
cp -r /mnt/share/bin/. /tmp/run/
cd /tmp/run || exit 1

# A virtual display with a small window manager (some tests drive windows;
# without a window manager Wine waits about 2 s for one at every message
# box): :1 for the programs without windows of their own, :2 and :3 for the
# two halves of the demo's window tests, so that nothing takes their focus.
for display in 1 2 3; do
  Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb-$display.log 2>&1 &
  i=0
  until DISPLAY=:$display xwininfo -root >/dev/null 2>&1 || [ $i -ge 30 ]; do sleep 1; i=$((i + 1)); done
  DISPLAY=:$display openbox --sm-disable >/tmp/openbox-$display.log 2>&1 &
  i=0
  until DISPLAY=:$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || [ $i -ge 300 ]; do
    sleep 0.1; i=$((i + 1))
  done
done

# The window tests, the longest (each starts the demo, and a Wine process
# takes long to start here), in two halves (GoogleTest's shards) on displays
# of their own; the others two at a time, the longest first. The programs
# wait much of the time (for the lock service's replies, for the library's
# waits), so four share the guest's two processors well.
windowed=lockdemo_window_tests
windowed_pids=""
if [ -f $windowed.exe ]; then
  for shard in 0 1; do
    DISPLAY=:$((2 + shard)) GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard sh "$job" --one $windowed $windowed-$shard &
    windowed_pids="$windowed_pids $!"
  done
fi
export DISPLAY=:1
for name in card_tests os_fault_tests tools_win_tests link_tests fetch_tests doctor_tests; do
  [ -f $name.exe ] && echo $name
done >/tmp/order
ls *_tests.exe | sed 's/\.exe$//' | grep -v -x -F -f /tmp/order | grep -v -x $windowed >>/tmp/order
xargs -P 2 -n 1 sh "$job" --one </tmp/order
for pid in $windowed_pids; do wait "$pid"; done

failed=0
for rc in "$out"/*.rc; do
  [ "$(cut -d' ' -f1 "$rc")" = 0 ] || failed=1
done

# Other jobs given with the programs (the C# binding's, tests/kit/csharp):
# in /tmp/run, with one wineserver.
wineserver -p
for other in /mnt/share/*/job.sh; do
  [ -f "$other" ] && sh "$other"
done
wineserver -k

# Pictures the tests save beside the program folder, for the record.
cp /tmp/*.png "$out/" 2>/dev/null

# The demo: it must start, show its window and still be running a few
# seconds later. Its top-level window is named by its title and classed by
# Wine with the program's file name.
if [ -f lockdemo.exe ]; then
  wine lockdemo.exe >"$out/lockdemo.log" 2>&1 &
  pid=$!
  start=$(date +%s)
  rc=1
  i=0
  while [ $i -lt 120 ] && kill -0 "$pid" 2>/dev/null; do
    # A titled window of some size: Wine's hidden helper windows are 1x1.
    if xwininfo -root -tree | grep -Eq '"[^"]+": \("lockdemo.exe" "lockdemo.exe"\)  [0-9]{2,}x[0-9]{2,}\+'; then
      sleep 5
      if kill -0 "$pid" 2>/dev/null; then rc=0; fi
      break
    fi
    sleep 1
    i=$((i + 1))
  done
  {
    echo "--- top-level windows on the display:"
    xwininfo -root -tree | grep "lockdemo\|^ *0x[0-9a-f]* \"[^\"]"
    if kill -0 "$pid" 2>/dev/null; then echo "--- still running after $(( $(date +%s) - start )) s"
    else wait "$pid"; echo "--- ended early with exit code $?"; fi
  } >>"$out/lockdemo.log" 2>&1
  xwd -root -silent >"$out/lockdemo.xwd" 2>/dev/null
  echo "$rc $(( $(date +%s) - start ))" >"$out/lockdemo.rc"
  [ "$rc" -eq 0 ] || failed=1
fi

wineserver -k
exit "$failed"

# Runs inside the guest (as its job.sh, with /bin/sh): the x86 build's
# Windows tests as its ctest lists them (the share's tests.list, written by
# test-list.py: name, time limit, environment, skip expression, program and
# arguments, the costliest first) under 32-bit Wine, and the jobs of other
# tests in the share's folders (SHARE/NAME/job.sh), on two lanes that each
# take the next test no lane has taken yet; then a start-up check of the demo.
# Every test program listens on the lock service's port, so each lane has its
# own loopback (a network namespace), and with it its own Wine prefix and
# wineserver (Wine makes sockets there), display and working folder.
# Each program's output and exit code go to /mnt/share/out, which the host
# prints. Exits 0 only when everything passed.
export WINEDEBUG=-all WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
out=/mnt/share/out
claims=/tmp/claims
job=$(realpath "$0")

# A virtual display with a small window manager (some tests drive windows;
# without a window manager Wine waits about 2 s for one at every message box).
start_display() {
  Xvfb ":$1" -screen 0 1280x1024x24 -nolisten tcp >"/tmp/xvfb$1.log" 2>&1 &
  export DISPLAY=":$1"
  i=0
  until xwininfo -root >/dev/null 2>&1 || [ $i -ge 30 ]; do sleep 1; i=$((i + 1)); done
  openbox --sm-disable >"/tmp/openbox$1.log" 2>&1 &
  i=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || [ $i -ge 300 ]; do sleep 0.1; i=$((i + 1)); done
}

# One lane (LANE PREFIX): its display, Wine prefix and folder (a local copy
# of the programs: they may write files beside themselves, and the folder
# holding Zamrel.dll is the current folder, as in a hotel install), then the
# tests and jobs no lane has taken yet. Writes /tmp/laneN.failed when
# something failed.
run_lane() {
  lane=$1
  start_display "$lane"
  export WINEPREFIX=$2
  mkdir -p "/tmp/run$lane"
  cp -r /mnt/share/bin/. "/tmp/run$lane/"
  cd "/tmp/run$lane" || exit 1
  # One wineserver for all of the lane's programs, so each does not start its own.
  wineserver -p
  tab=$(printf '\t')
  while IFS=$tab read -r name limit environment skip command; do
    mkdir "$claims/$name" 2>/dev/null || continue
    [ "$environment" != - ] || environment=""
    [ "$skip" != - ] || skip=""
    start=$(date +%s)
    # A hung program must not hold up the rest. The words are split on
    # purpose: test-list.py let through only plain ones.
    # shellcheck disable=SC2086
    env $environment timeout -k 10 "$limit" wine $command >"$out/$name.log" 2>&1 </dev/null
    rc=$?
    note=""
    if [ "$rc" -eq 0 ] && [ -n "$skip" ] && grep -Eq -- "$skip" "$out/$name.log"; then note=skipped; fi
    echo "$rc $(( $(date +%s) - start )) lane$lane $note" >"$out/$name.rc"
    [ "$rc" -eq 0 ] || touch "/tmp/lane$lane.failed"
  done </mnt/share/tests.list
  # Other jobs given with the programs (the C# binding's, tests/kit/csharp):
  # in the lane's folder, with its wineserver; they report in files of their own.
  for other in /mnt/share/*/job.sh; do
    [ -f "$other" ] || continue
    mkdir "$claims/job-$(basename "$(dirname "$other")")" 2>/dev/null || continue
    sh "$other"
  done
  wineserver -k
}

if [ "${1:-}" = --lane ]; then
  # The second lane, started below in a network namespace of its own.
  ip link set lo up
  run_lane "$2" "$3"
  exit 0
fi

mkdir -p "$out" "$claims"
# Everything here runs several times slower than on the host, more so when
# the host is busy: the tests' upper time bounds are multiplied by this.
export ZAMREL_TEST_TIME_FACTOR=6
# The second lane's prefix: the first's, its files hard-linked (Wine replaces
# a registry file rather than writing into it), the top-level files copied.
cp -al /opt/wineprefix /opt/wineprefix2
for f in /opt/wineprefix/*; do
  [ -f "$f" ] && cp --remove-destination "$f" /opt/wineprefix2/
done
unshare --net sh "$job" --lane 2 /opt/wineprefix2 >/tmp/lane2.log 2>&1 &
lane2=$!
( run_lane 1 /opt/wineprefix ) >/tmp/lane1.log 2>&1
failed=0
[ -e /tmp/lane1.failed ] && failed=1
export WINEPREFIX=/opt/wineprefix DISPLAY=:1
cd /tmp/run1 || exit 1

# The demo: it must start, show its window and still be running a few
# seconds later. Its top-level window is named by its title and classed by
# Wine with the program's file name.
if [ -f lockdemo.exe ]; then
  wineserver -k    # no window left over from the tests may count as its own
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
  echo "$rc $(( $(date +%s) - start )) lane1" >"$out/lockdemo.rc"
  [ "$rc" -eq 0 ] || failed=1
fi

wineserver -k
wait "$lane2"
[ -e /tmp/lane2.failed ] && failed=1
# Pictures the tests save beside their lane's folder, for the record.
cp /tmp/*.png "$out/" 2>/dev/null
cat /tmp/lane1.log /tmp/lane2.log
exit "$failed"

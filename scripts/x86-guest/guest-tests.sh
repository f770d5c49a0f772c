# Runs inside the guest (as its job.sh, with /bin/sh): the x86 build's
# Windows tests as its ctest lists them (the share's tests.list, written by
# test-list.py: name, time limit, environment, skip expression, program and
# arguments) under 32-bit Wine, one at a time (side by side, the demo's window
# tests failed to start the demo under a busy host, and a reply due 0.7 s
# before a wait's end came too late), the jobs of other tests in the share's
# folders (SHARE/NAME/job.sh), then a start-up check of the demo.
# Each program's output and exit code go to /mnt/share/out, which the host
# prints. Exits 0 only when everything passed.
export WINEARCH=win32 WINEPREFIX=/opt/wineprefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
out=/mnt/share/out
mkdir -p "$out"

# A local copy: the programs may write files beside themselves, and the
# folder holding Zamrel.dll is the current folder, as in a hotel install.
mkdir -p /tmp/run
cp -r /mnt/share/bin/. /tmp/run/
cd /tmp/run || exit 1

# A virtual display with a small window manager for every program, as the
# x64 stage has (some tests drive windows; without a window manager Wine waits
# about 2 s for one at every message box).
Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
export DISPLAY=:1
i=0
until xwininfo -root >/dev/null 2>&1 || [ $i -ge 30 ]; do sleep 1; i=$((i + 1)); done
openbox --sm-disable >/tmp/openbox.log 2>&1 &
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || [ $i -ge 300 ]; do sleep 0.1; i=$((i + 1)); done

# Everything here runs several times slower than on the host, more so when
# the host is busy: the tests' upper time bounds are multiplied by this.
export ZAMREL_TEST_TIME_FACTOR=6

# One wineserver for all the programs, so each does not start its own.
wineserver -p
failed=0
tab=$(printf '\t')
export GTEST_COLOR=no
while IFS=$tab read -r name limit environment skip command; do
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
  echo "$rc $(( $(date +%s) - start )) $note" >"$out/$name.rc"
  [ "$rc" -eq 0 ] || failed=1
done </mnt/share/tests.list

# Other jobs given with the programs (the C# binding's, tests/kit/csharp):
# in the same folder, with the same wineserver.
for other in /mnt/share/*/job.sh; do
  [ -f "$other" ] && sh "$other"
done

# Pictures the tests save beside the program folder, for the record.
cp /tmp/*.png "$out/" 2>/dev/null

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
  echo "$rc $(( $(date +%s) - start ))" >"$out/lockdemo.rc"
  [ "$rc" -eq 0 ] || failed=1
fi

wineserver -k
exit "$failed"

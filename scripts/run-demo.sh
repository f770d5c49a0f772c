#!/usr/bin/env bash
# make demo: the demo window (lockdemo.exe, 64-bit, under Wine) against the
# lock service simulator (the Linux build of locksim), whose traffic is
# printed. With a display the window opens there, and the simulator stops
# when the window is closed. Without one the demo runs on a virtual display
# (Xvfb) until its window has painted, which is saved to
# build/demo-screenshot.png. The simulator takes 127.0.0.1:10086: nothing else
# may hold it meanwhile (make demo runs it under scripts/port-lock).
# Usage: run-demo.sh [WINDOWS_BIN [LOCKSIM]]
#   WINDOWS_BIN  the folder with lockdemo.exe and Zamrel.dll (default build/x64/bin)
#   LOCKSIM      the simulator (default build/host/bin/locksim)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# On the virtual display (run-demo.sh --virtual DEMO SHOT, under xvfb-run):
# wait for the window, let it paint, save it, close the demo.
if [ "${1:-}" = --virtual ]; then
  demo=$2 shot=$3
  # Wine's own processes complain when the virtual display goes away.
  scripts/wine-run "$demo" 2>>build/demo-wine.log &
  demo_pid=$!
  window=""
  for _ in $(seq 60); do
    window=$(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "[^"][^"]*": ("lockdemo.exe".*/\1/p' | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 1
  done
  status=0
  if [ -n "$window" ]; then
    # Painted once two pictures of it, taken a moment apart, are the same.
    previous=""
    for i in $(seq 120); do
      import -window "$window" "$shot.$i.png" 2>/dev/null || { sleep 0.5; continue; }
      if [ -n "$previous" ] && cmp -s "$previous" "$shot.$i.png"; then break; fi
      previous=$shot.$i.png
      sleep 0.5
    done
    if [ -f "$shot.$i.png" ]; then
      mv "$shot.$i.png" "$shot" && echo "run-demo: the demo window is in $shot"
    else
      echo "run-demo: no picture of the demo window could be taken" >&2; status=1
    fi
    rm -f "$shot".*.png
  else
    echo "run-demo: the demo window did not appear" >&2
    status=1
  fi
  kill "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
  exit "$status"
fi

demo=${1:-build/x64/bin}/lockdemo.exe
sim=${2:-build/host/bin/locksim}
for f in "$demo" "$sim"; do
  [ -f "$f" ] || { echo "run-demo: $f is missing: 'make demo' builds it" >&2; exit 1; }
done
mkdir -p build
shot=build/demo-screenshot.png

source scripts/lib/locksim.sh
start_locksim "$sim" build/demo-locksim.log
# Its traffic as it comes, until it has ended.
tail -n +1 -f --pid="$locksim_pid" build/demo-locksim.log | sed -u 's/^/lock service | /' &

if [ -n "${DISPLAY:-}" ]; then
  echo "run-demo: close the demo window to stop"
  scripts/wine-run "$demo"
else
  rm -f "$shot"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --virtual "$demo" "$shot"
fi
stop_locksim
wait # for the last of its traffic

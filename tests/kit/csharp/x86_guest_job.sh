# Runs inside the emulated 32-bit guest (as its job.sh, with /bin/sh): the C#
# sample and LinkTest on the 32-bit .NET Core runtime under 32-bit Wine,
# against locksim.exe (x86) on the x86 DLL. Each program's output goes to
# /mnt/share/out, with its exit code and time in NAME.rc.
export WINEARCH=win32 WINEPREFIX=/opt/wineprefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
out=/mnt/share/out
mkdir -p "$out" /tmp/run
cp -r /mnt/share/bin/. /tmp/run/
cd /tmp/run || exit 1
wineserver -p

# The guest's loopback is its own: no other run shares this port.
wine locksim.exe --delay 300 --chip 5A3C91E2 >locksim.log 2>&1 &
i=0
until grep -q listening locksim.log || [ $i -ge 600 ]; do sleep 0.5; i=$((i + 1)); done

run() {
  name=$1; shift
  start=$(date +%s)
  timeout -k 10 900 wine dotnet/dotnet.exe "$@" >"$out/$name.log" 2>&1
  echo "$? $(( $(date +%s) - start ))" >"$out/$name.rc"
}
run sample ZamrelSample.dll
run link_test LinkTest.dll 'Z:\tmp\run\locksim.log'
cp locksim.log "$out/locksim.log"
echo 0 >/mnt/share/exit-code

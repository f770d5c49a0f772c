# shellcheck shell=bash
# Sourced by bash scripts: the one place that knows the project's Wine 64-bit
# prefix (the clone's build/wineprefix), how it is made and the environment
# its programs run in. scripts/wine-run is built on it.
#   wine_env [PREFIX]      exports WINEPREFIX (default the clone's prefix,
#                          whatever the caller's environment says),
#                          WINEDEBUG and WINEDLLOVERRIDES
#   wine_prefix_ready      makes that prefix on first use (under a lock)
#   wineserver_keep        wine_env, wine_prefix_ready, and the prefix's
#                          wineserver kept up until the script exits
#   wineserver_stop        lets it end (at exit in any case)
#   wine_logged [--timeout SECONDS] LOG PROGRAM [ARGUMENT...]
#                          runs PROGRAM under Wine 64-bit (scripts/wine-run)
#                          with its output and errors in the file LOG: Wine's
#                          console output fails when stdout is a pipe. With
#                          --timeout, a hang is ended after SECONDS. Returns
#                          PROGRAM's status.
#   windows_path PATH      PATH (absolute) as Wine's programs name it: Z:\...
# WINE and WINESERVER are the programs to run; wine_default_prefix the path
# of the clone's prefix.
# shellcheck source=scripts/lib/on-exit.sh
source "$(dirname "${BASH_SOURCE[0]}")/on-exit.sh"

wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine_default_prefix=$wine_root/build/wineprefix
WINE=/usr/lib/wine/wine64
# Debian's wrapper: its servers end as soon as their last program has (-p0).
WINESERVER=/usr/lib/wine/wineserver

wine_prefix=""
wine_env() {
  wine_prefix=${1:-$wine_default_prefix}
  export WINEPREFIX=$wine_prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

wine_prefix_ready() {
  [ -n "$wine_prefix" ] || wine_env
  # Quick when it is made: only marker files are looked at.
  if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.zamrel-fonts" ] && [ -f "$WINEPREFIX/.zamrel-win10" ]; then
    return 0
  fi
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine: making the Wine prefix $WINEPREFIX" >&2
      "$WINE" wineboot -i >/dev/null 2>&1
      "$WINESERVER" -w
    fi
    # Wine draws message boxes with SimSun, which Debian lacks: name a CJK
    # font that renders the demo's Chinese at small sizes.
    if [ ! -f "$WINEPREFIX/.zamrel-fonts" ]; then
      "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /t REG_SZ /d 'AR PL UMing CN' /f >/dev/null 2>&1
      "$WINESERVER" -w
      touch "$WINEPREFIX/.zamrel-fonts"
    fi
    # Node.js 22 (the Node binding's tests, the agent) refuses to start on a
    # prefix that reports Windows 7, Wine 8's default.
    if [ ! -f "$WINEPREFIX/.zamrel-win10" ]; then
      "$WINE" winecfg -v win10 >/dev/null 2>&1
      "$WINESERVER" -w
      touch "$WINEPREFIX/.zamrel-win10"
    fi
  ) 9>"$WINEPREFIX.lock"
}

# A script that runs several Wine programs one after another keeps the
# prefix's wineserver and Wine's own programs (services, the desktop...) up
# between them: a program of its own waits meanwhile. Otherwise each program's
# end stops them all and the next program starts them again, which takes
# seconds and may meet the old server as it ends. At exit the waiting program
# ends, and the server as usual once no program of the prefix is left: what
# other scripts run there (make test runs stages side by side) goes on, and
# nobody waits for them.
wine_keeper_pid=""
wine_keeper_holder_pid=""
wine_keeper_dir=""
wineserver_keep() {
  [ -n "$wine_prefix" ] || wine_env
  wine_prefix_ready
  [ -z "$wine_keeper_pid" ] || return 0
  wine_keeper_dir=$(mktemp -d)
  mkfifo "$wine_keeper_dir/in"
  # cmd.exe waiting for commands that never come, on a pipe held open by a
  # tail that ends with this script, even one killed outright.
  (wine_detach; cd /; exec "$WINE" cmd.exe <"$wine_keeper_dir/in") &
  wine_keeper_pid=$!
  (wine_detach; exec tail -f /dev/null --pid=$$ >"$wine_keeper_dir/in") &
  wine_keeper_holder_pid=$!
  on_exit wineserver_stop
  # The desktop (explorer.exe), started now by a program holding none of the
  # script's files: started later by the first program with a window, it
  # would hold that program's output open as long as the keeper lives, and
  # whoever reads that output to its end would wait as long.
  (wine_detach; "$WINE" rundll32.exe user32.dll,GetDesktopWindow) || true
}

wineserver_stop() {
  [ -n "$wine_keeper_pid" ] || return 0
  kill "$wine_keeper_holder_pid" 2>/dev/null || true
  wait "$wine_keeper_holder_pid" 2>/dev/null || true
  # cmd.exe ends at the end of its input; one that does not is ended.
  local _
  for _ in $(seq 100); do
    kill -0 "$wine_keeper_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$wine_keeper_pid" 2>/dev/null || true
  wait "$wine_keeper_pid" 2>/dev/null || true
  rm -rf "$wine_keeper_dir"
  wine_keeper_pid=""
}

# In a subshell: none of the script's files or pipes held open (a log, a pipe
# read until its end, a lock), for what runs on after the script.
wine_detach() {
  exec </dev/null >/dev/null 2>&1
  local fd
  for fd in /proc/self/fd/*; do
    fd=${fd##*/}
    if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
  done
}

wine_logged() {
  local limit=()
  if [ "$1" = --timeout ]; then limit=(timeout "$2"); shift 2; fi
  local log=$1
  shift
  "${limit[@]}" "$wine_root/scripts/wine-run" "$@" >"$log" 2>&1
}

windows_path() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }

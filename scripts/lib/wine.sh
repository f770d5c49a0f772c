# shellcheck shell=bash
# Sourced by bash scripts: the one place that knows the project's Wine 64-bit
# prefix (the clone's build/wineprefix), how it is made and the environment
# its programs run in. scripts/wine-run is built on it.
#   wine_env [PREFIX]      exports WINEPREFIX (default the clone's prefix,
#                          whatever the caller's environment says),
#                          WINEDEBUG and WINEDLLOVERRIDES
#   wine_prefix_ready      makes that prefix on first use (under a lock)
#   wineserver_keep        wine_env, wine_prefix_ready, and one wineserver
#                          kept up until the script exits
#   wineserver_stop        ends the wineserver that wineserver_keep started
# WINE and WINESERVER are the programs to run.
# shellcheck source=scripts/lib/on-exit.sh
source "$(dirname "${BASH_SOURCE[0]}")/on-exit.sh"

wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WINE=/usr/lib/wine/wine64
# Debian's wrapper: its servers end as soon as their last program has (-p0).
WINESERVER=/usr/lib/wine/wineserver

wine_prefix=""
wine_env() {
  wine_prefix=${1:-$wine_root/build/wineprefix}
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

# A script that runs several Wine programs one after another keeps one
# wineserver for all of them: otherwise each program's end stops the server
# and the next program starts another, racing with the old one's exit.
# Only a server started here is stopped at exit, and stopping it ends every
# program still running in the prefix: the clone's scripts that use Wine run
# one at a time (as make runs them).
wineserver_kept=""
wineserver_keep() {
  [ -n "$wine_prefix" ] || wine_env
  wine_prefix_ready
  [ -z "$wineserver_kept" ] || return 0
  # It must hold none of the script's files or pipes open (a log, a pipe
  # read until its end, a lock): no standard streams, no other descriptors.
  local status=0
  (
    exec </dev/null >/dev/null 2>&1
    for fd in /proc/self/fd/*; do
      fd=${fd##*/}
      if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
    done
    exec "$WINESERVER" -p
  ) || status=$?
  # 2: a server of this prefix runs already (another script's, or one that
  # is ending); the programs use it, or start their own as before.
  if [ "$status" -eq 0 ]; then
    wineserver_kept=1
    on_exit wineserver_stop
  fi
}

wineserver_stop() {
  [ -n "$wineserver_kept" ] || return 0
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  wineserver_kept=""
}

#!/usr/bin/env bash
# The agent's MSI (scripts/pack-msi.sh) as IT deploys it, under Wine 64-bit in
# a Wine prefix of its own (the Run entry it makes would start an agent in
# every later program of a shared one):
#   install with msiexec /qn and the properties ALLOWED_ORIGINS and PORT; the
#     files, the configuration, the Run entry and the product's entry it made;
#   a logon: wineboot runs the Run entries as Windows does at logon; the agent
#     it starts (zamrel-agentw.exe, a Windows program: no console) answers on
#     the configured port with its token, takes the configured origins, logs
#     to %LOCALAPPDATA%\Zamrel\agent.log, and issues and reads a card;
#   an upgrade in place (the next version, without the properties) over the
#     running agent: stopped, the older product gone, the configuration kept;
#     the next logon starts the new one;
#   an uninstall with the agent running: stopped, and no file, configuration,
#     Run entry, saved property or product entry left (each user's token stays).
# Prints a line per check and the count (scripts/lib/check.sh).
# Usage: msi.sh AGENT_DIR WORK   (under the port lock: the simulator on 10086)
# BUILD (default build) holds host/bin/locksim.
set -uo pipefail # not -e: every check runs
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
agent=$(cd "$1" && pwd)
work=$(mkdir -p "$2" && cd "$2" && pwd)
build=${BUILD:-$root/build}
source "$root/scripts/lib/wine.sh"
source "$root/scripts/lib/locksim.sh"
source "$root/scripts/lib/check.sh"

rm -rf "$work"
mkdir -p "$work"
prefix="$work/wineprefix"
wine_env "$prefix"
# Whatever this prefix still runs (an agent, if a check failed) ends with the test.
on_exit "$WINESERVER" -k
wine_prefix_ready

version=$(node -p "require('$root/agent/package.json').version")
next=$(node -p "const v = '$version'.split('.'); v[2] = Number(v[2]) + 1; v.join('.')")
bash "$root/scripts/pack-msi.sh" "$agent" "$work/msi" "$version" >"$work/pack.log" 2>&1 &&
  bash "$root/scripts/pack-msi.sh" "$agent" "$work/msi" "$next" >>"$work/pack.log" 2>&1 ||
  { check_fail "the MSIs are made" "$work/pack.log"; check_finish msi; }
product() { sed -n "s/^pack-msi: .*zamrel-agent-$1\.msi (product code \(.*\))$/\1/p" "$work/pack.log"; }
first=$(product "$version")
second=$(product "$next")

start_locksim "$build/host/bin/locksim" "$work/locksim.log" || { check_fail "the simulator starts"; check_finish msi; }

port=18101
installed="$prefix/drive_c/Program Files/Zamrel Agent"
profile="$prefix/drive_c/users/$(id -un)/AppData/Local/Zamrel"
key_run='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
key_product() { echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1"; }
msiexec() { # msiexec ARGS...: its exit status; its log in $work/msiexec-N.log
  local log
  log="$work/msiexec-$((++msiexec_runs)).log"
  timeout 600 "$WINE" msiexec "$@" /l* "$(windows_path "$log")" >/dev/null 2>&1
}
msiexec_runs=0
reg_value() { # reg_value KEY NAME: the value's data, or nothing
  "$WINE" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
reg_has_key() { "$WINE" reg query "$1" >/dev/null 2>&1; }
listening() { ss -Hltn "sport = :$port" | grep -q .; }
wait_until() { # wait_until SECONDS COMMAND...
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ "$SECONDS" -lt "$end" ] || return 1; sleep 0.5; done
}
# A logon: wineboot runs the machine's and the user's Run entries. What it
# starts keeps running: its output goes nowhere, not into a pipe of ours.
logon() { (wine_detach; cd /; exec "$WINE" wineboot </dev/null >/dev/null 2>&1) & wait $!; }
# HTTP to the agent: node prints "STATUS BODY"; the token from the user's profile.
ask() { # ask METHOD PATH [ORIGIN]
  node - "$port" "$1" "$2" "${3:-}" "$(cat "$profile/agent-token" 2>/dev/null)" <<'EOF'
const http = require('node:http');
const [port, method, path, origin, token] = process.argv.slice(2);
const headers = { Host: `127.0.0.1:${port}`, Authorization: `Bearer ${token.trim()}` };
if (origin) Object.assign(headers, { Origin: origin, 'Access-Control-Request-Method': 'POST' });
const request = http.request({ host: '127.0.0.1', port, method, path, headers }, (response) => {
  let body = '';
  response.on('data', (chunk) => { body += chunk; });
  response.on('end', () => console.log(`${response.statusCode} ${response.headers['access-control-allow-origin'] || '-'} ${body}`));
});
request.on('error', (error) => console.log(`000 - ${error.message}`));
request.end();
EOF
}
answers() { # answers WHAT METHOD PATH ORIGIN EXPECTED-PREFIX
  local got
  got=$(ask "$2" "$3" "$4")
  if [[ $got == "$5"* ]]; then check_ok "$1"; else check_fail "$1: $got"; fi
}
# The agent a logon starts: listening on the port, answering with the token,
# the configured origins and none other, a card issued and read.
agent_answers() { # agent_answers WHEN
  check "$1: the agent listens on 127.0.0.1:$port" wait_until 120 listening
  check "$1: its token is in the user's profile" test -s "$profile/agent-token"
  answers "$1: /v1/status answers with the token" GET /v1/status "" '200 - {"code":'
  answers "$1: a configured origin is allowed" OPTIONS /v1/cards/read https://desk.example '204 https://desk.example'
  answers "$1: another origin is refused" OPTIONS /v1/cards/read https://evil.example '403 -'
  answers "$1: a card is read through it" POST /v1/cards/read "" '200 - {"code":0,"text":"55'
  check "$1: it logs to %LOCALAPPDATA%\\Zamrel\\agent.log" grep -q "listening on http://127.0.0.1:$port/" "$profile/agent.log"
  local processes
  processes=$(ps -eo args | grep -c '^C:\\Program Files\\Zamrel Agent\\zamrel-agentw\?\.exe')
  check "$1: it runs from Program Files, through zamrel-agentw.exe ($processes processes)" test "$processes" -eq 2
}
subsystem() { /usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); pe=struct.unpack_from("<I",d,0x3c)[0]; print(struct.unpack_from("<H",d,pe+92)[0])' "$1"; }
config='{"allowedOrigins":["https://pms.example","https://desk.example"],"port":18101}'
config_is() { [ "$(node -p "JSON.stringify(JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8')))" "$installed/zamrel-agent.json" 2>/dev/null)" = "$config" ]; }

echo "== install $version (msiexec /i /qn ALLOWED_ORIGINS=\"https://pms.example https://desk.example\" PORT=$port)"
check "msiexec /i ends with 0" msiexec /i "$(windows_path "$work/msi/zamrel-agent-$version.msi")" /qn \
  "ALLOWED_ORIGINS=https://pms.example https://desk.example" "PORT=$port"
for f in zamrel-agent.exe zamrel-agentw.exe koffi.node Zamrel.dll openapi.json THIRD-PARTY-LICENSES.txt; do
  check "Program Files\\Zamrel Agent\\$f is the packed one" cmp -s "$agent/$f" "$installed/$f"
done
check "no other file there but the configuration" test "$(ls "$installed" | wc -l)" -eq 7
check "the configuration holds the properties" config_is
check "zamrel-agentw.exe is a Windows program (subsystem 2), zamrel-agent.exe a console one (3)" \
  test "$(subsystem "$installed/zamrel-agentw.exe") $(subsystem "$installed/zamrel-agent.exe")" = "2 3"
check "the Run entry starts zamrel-agentw.exe" \
  test "$(reg_value "$key_run" 'Zamrel Agent')" = '"C:\Program Files\Zamrel Agent\zamrel-agentw.exe"'
check "the properties are kept for the next upgrade" \
  test "$(reg_value 'HKLM\Software\Zamrel\Agent' AllowedOrigins) $(reg_value 'HKLM\Software\Zamrel\Agent' Port)" = \
  "https://pms.example https://desk.example $port"
check "the product is registered as $version" test "$(reg_value "$(key_product "$first")" DisplayVersion)" = "$version"
check "no agent runs before the logon" bash -c "! ss -Hltn 'sport = :$port' | grep -q ."

echo "== logon"
logon
agent_answers "after a logon"

echo "== upgrade to $next over the running agent (no properties)"
check "msiexec /i ends with 0" msiexec /i "$(windows_path "$work/msi/zamrel-agent-$next.msi")" /qn
check "the running agent was stopped" wait_until 30 bash -c "! ss -Hltn 'sport = :$port' | grep -q ."
check "the product is registered as $next" test "$(reg_value "$(key_product "$second")" DisplayVersion)" = "$next"
check "the older product is gone" bash -c "! $(printf '%q ' "$WINE") reg query '$(key_product "$first")' >/dev/null 2>&1"
check "the configuration is kept" config_is
check "the Run entry is there" test -n "$(reg_value "$key_run" 'Zamrel Agent')"
check "the files are there" cmp -s "$agent/zamrel-agent.exe" "$installed/zamrel-agent.exe"
logon
agent_answers "after the next logon"

echo "== uninstall with the agent running"
check "msiexec /x ends with 0" msiexec /x "$(windows_path "$work/msi/zamrel-agent-$next.msi")" /qn
check "the running agent was stopped" wait_until 30 bash -c "! ss -Hltn 'sport = :$port' | grep -q ."
check "Program Files\\Zamrel Agent is gone, configuration and all" test ! -e "$installed"
check "the Run entry is gone" bash -c "! $(printf '%q ' "$WINE") reg query '$key_run' /v 'Zamrel Agent' >/dev/null 2>&1"
check "the properties kept for upgrades are gone" bash -c "! $(printf '%q ' "$WINE") reg query 'HKLM\\Software\\Zamrel' >/dev/null 2>&1"
check "the product entry is gone" bash -c "! $(printf '%q ' "$WINE") reg query '$(key_product "$second")' >/dev/null 2>&1"
check "the user's token stays (the front desk keeps it)" test -s "$profile/agent-token"
logon
check "a logon starts nothing" bash -c "sleep 5; ! ss -Hltn 'sport = :$port' | grep -q ."
check_finish msi

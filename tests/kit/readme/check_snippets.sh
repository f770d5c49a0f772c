#!/usr/bin/env bash
# The kit README's snippets: every program in kit/README.md is a file of
# kit/snippets, shown whole (readme_snippets.py: each block equal to its
# file, every code block a snippet; the troubleshooting table's quotes of
# zamrel doctor against the lines its own text functions print,
# doctor_lines.cpp; and that check noticing faults put into a copy of the
# README). Then each file is compiled or run as far as this
# machine allows:
#   C      compiled and linked for x64 and x86 with MinGW against the
#          import libraries; first_card.c also with the host compiler
#          (-pedantic); load_at_run_time.c run under Wine 64-bit with the x64
#          DLL beside it, with none (error 126) and with the x86 one (193)
#   C#     compiled with Mono's mcs (as for the .NET Framework) and with the
#          .NET Core 2.2 SDK's csc under Wine; ZamrelNativeLoader.cs run on
#          .NET Core in a folder with x86\ and x64\ (and, without it, the
#          same call must not find the DLL)
#   Python byte-compiled, parsed as Python 3.8, and run on this machine's
#          Python against the stand-in library (tests/kit/standin)
#   NuGet  nuget.config beside a fresh project, the guide's `dotnet add
#          package` line run there and the project built (FirstCard.cs),
#          with no network; the restore's sources the kit's folder alone,
#          and not so without <clear />
#   Node   node --check
#   the CI recipe (with-locksim.sh, desk-ci.txt) run against the Linux
#          simulator on a free port with a client standing in for the tests,
#          once per way of steering it, and on a simulator that does not start
# and last, under the port lock, the recipe as an integrator's CI runs it:
# the Linux simulator on 127.0.0.1:10086 and the C, C# and Node quick starts
# under Wine as the tests (quickstarts_under_wine.sh).
# Prints one line per snippet, then the logs of what failed.
# Usage: check_snippets.sh BUILD FEED   (BUILD holds host/bin/locksim,
# x64/bin and x86/bin's Zamrel.dll, x64/implib and x86/implib; FEED, the NuGet
# package as scripts/pack-nuget.sh packs it)
set -uo pipefail # not -e: every step runs; failures are collected
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "$1" && pwd)
packed=$(cd "$2" && pwd)
snippets="$root/kit/snippets"
out="$build/kit/readme"
locksim="$build/host/bin/locksim"
rm -rf "$out"
mkdir -p "$out"

declare -A done failed
logs=()
passed() { done[$1]+="${done[$1]:+; }$2"; }
# failed NAME WHAT [LOG]
failed() {
  failed[$1]+="${failed[$1]:+; }$2"
  [ -z "${3:-}" ] || logs+=("$3")
}
# step NAME WHAT LOG COMMAND...: runs COMMAND with its output in LOG.
step() {
  local name=$1 what=$2 log=$3
  shift 3
  if "$@" >"$log" 2>&1; then passed "$name" "$what"; else failed "$name" "$what: failed" "$log"; fi
}
source "$root/scripts/lib/dotnet.sh"
source "$root/scripts/lib/release.sh"
source "$root/scripts/lib/check.sh"
wineserver_keep  # one for the many programs run under Wine below

# ---- The README's blocks against the files --------------------------------
readme_problems=()
python3 "$here/readme_snippets.py" "$root/kit/README.md" "$snippets" >"$out/readme.log" 2>&1
while IFS= read -r line; do
  case $line in
    "same "*) passed "${line#same }" "the README shows it unchanged" ;;
    "FAIL "*)
      problem=${line#FAIL }
      name=${problem%%:*}
      if [ -f "$snippets/$name" ]; then failed "$name" "${problem#*: }"; else readme_problems+=("$problem"); fi ;;
    *) readme_problems+=("$line") ;;
  esac
done <"$out/readme.log"
# The lines zamrel doctor prints, from its own text functions, for the
# troubleshooting table.
c++ -std=c++17 -Wall -Wextra -Werror -I"$root/include" -I"$root/tools/cli" "$here/doctor_lines.cpp" \
  "$root/tools/cli/doctor_text.cpp" "$root/tools/cli/pe_image.cpp" -o "$out/doctor_lines" >"$out/doctor_lines.log" 2>&1 \
  && "$out/doctor_lines" >"$out/doctor_lines.txt" 2>>"$out/doctor_lines.log" \
  || { readme_problems+=("doctor_lines.cpp did not build or run"); logs+=("$out/doctor_lines.log"); }
python3 "$here/readme_snippets.py" --doctor-lines "$root/kit/README.md" "$out/doctor_lines.txt" >"$out/doctor_table.log" 2>&1
doctor_table=$(grep '^ok' "$out/doctor_table.log")
while IFS= read -r line; do readme_problems+=("troubleshooting: ${line#FAIL }"); done < <(grep -v '^ok' "$out/doctor_table.log")
python3 "$here/readme_snippets.py" --self-test "$root/kit/README.md" "$snippets" "$out/doctor_lines.txt" \
  >"$out/self_test.log" 2>&1 || readme_problems+=("the check missed a fault put into a copy: see $out/self_test.log")
noticed=$(grep -c '^ok' "$out/self_test.log")
faults=$(wc -l <"$out/self_test.log")

# ---- C ----------------------------------------------------------------------
mkdir -p "$out/c"
c_flags=(-std=c99 -Wall -Wextra -Werror -I"$root/include")
for arch in x64 x86; do
  gcc=x86_64-w64-mingw32-gcc
  [ "$arch" = x86 ] && gcc=i686-w64-mingw32-gcc
  step first_card.c "compiled and linked for $arch (MinGW, -Wall -Wextra -Werror)" "$out/c/first_card_$arch.log" \
    "$gcc" "${c_flags[@]}" "$snippets/first_card.c" "$build/$arch/implib/Zamrel.dll.a" -o "$out/c/first_card_$arch.exe"
  # gcc's -Wextra wants GetProcAddress's result cast through void (*)(void)
  # first; Visual C++ takes the plain cast the README shows.
  step load_at_run_time.c "compiled for $arch (MinGW)" "$out/c/load_at_run_time_$arch.log" \
    "$gcc" "${c_flags[@]}" -Wno-cast-function-type "$snippets/load_at_run_time.c" -o "$out/c/load_at_run_time_$arch.exe"
done
cp "$build/x64/bin/Zamrel.dll" "$out/c/" # for the run under Wine at the end
step first_card.c "compiled by the host's cc -pedantic" "$out/c/first_card_host.log" \
  cc "${c_flags[@]}" -pedantic -c "$snippets/first_card.c" -o "$out/c/first_card_host.o"

# Beside the x64 program: the x64 DLL, none, the x86 DLL.
load_cases=("x64|Zamrel.dll Velkor-20250108-5555" "none|failed with error 126" "x86|failed with error 193")
for load_case in "${load_cases[@]}"; do
  dll=${load_case%%|*} wanted=${load_case#*|}
  folder="$out/c/load_$dll"
  mkdir -p "$folder"
  cp "$out/c/load_at_run_time_x64.exe" "$folder/" 2>/dev/null
  [ "$dll" = none ] || cp "$build/$dll/bin/Zamrel.dll" "$folder/"
  (cd "$folder" && wine_logged --timeout 300 run.log ./load_at_run_time_x64.exe)
  if grep -qF "$wanted" "$folder/run.log"; then
    passed load_at_run_time.c "under Wine with DLL $dll beside it: \"$wanted\""
  else
    failed load_at_run_time.c "under Wine with DLL $dll beside it: not \"$wanted\"" "$folder/run.log"
  fi
done

# ---- C# ---------------------------------------------------------------------
mkdir -p "$out/mcs"
step FirstCard.cs "compiled with Zamrel.cs by mcs" "$out/mcs/FirstCard.log" \
  mcs -warnaserror -target:library -out:"$out/mcs/FirstCard.dll" "$root/bindings/csharp/Zamrel.cs" "$snippets/FirstCard.cs"
step ZamrelNativeLoader.cs "compiled by mcs" "$out/mcs/ZamrelNativeLoader.log" \
  mcs -warnaserror -target:library -out:"$out/mcs/ZamrelNativeLoader.dll" "$snippets/ZamrelNativeLoader.cs"

# csc of the .NET Core SDK against the shared framework's assemblies, as
# tests/kit/csharp/compile.sh does, in a FOLDER: its log there.
csc_in() { # FOLDER LOG OUTPUT [csc options and sources]
  local folder=$1
  shift
  (cd "$folder" && dotnet_csc "$@")
}
mkdir -p "$out/anycpu/x64" "$out/anycpu/x86" "$out/firstcard"
cp "$build/x64/bin/Zamrel.dll" "$out/anycpu/x64/"
cp "$build/x86/bin/Zamrel.dll" "$out/anycpu/x86/"
csc_in "$out/anycpu" csc_binding.log ZamrelBinding.dll -target:library "$(windows_path "$root/bindings/csharp/Zamrel.cs")" \
  || failed ZamrelNativeLoader.cs "Zamrel.cs did not compile with csc" "$out/anycpu/csc_binding.log"
if csc_in "$out/anycpu" csc.log AnyCpuCheck.dll -r:ZamrelBinding.dll \
     "$(windows_path "$here/AnyCpuCheck.cs")" "$(windows_path "$snippets/ZamrelNativeLoader.cs")"; then
  passed ZamrelNativeLoader.cs "compiled by the .NET Core SDK's csc"
else
  failed ZamrelNativeLoader.cs "compiled by the .NET Core SDK's csc: failed" "$out/anycpu/csc.log"
fi
# (Console.WriteLine ends its lines with CRLF there.)
(cd "$out/anycpu" && dotnet_logged --timeout 300 run.crlf.log AnyCpuCheck.dll)
tr -d '\r' <"$out/anycpu/run.crlf.log" >"$out/anycpu/run.log"
if grep -qx 'version: Velkor-20250108-5555' "$out/anycpu/run.log" && grep -q '^module: .*\\x64\\Zamrel\.dll$' "$out/anycpu/run.log" \
   && grep -qx 'process: 64-bit' "$out/anycpu/run.log"; then
  passed ZamrelNativeLoader.cs "run on .NET Core under Wine: the 64-bit process loaded x64\\Zamrel.dll"
else
  failed ZamrelNativeLoader.cs "run on .NET Core under Wine: not the x64 DLL's version" "$out/anycpu/run.log"
fi
(cd "$out/anycpu" && dotnet_logged --timeout 300 without.log AnyCpuCheck.dll --without-loader)
if grep -q '^exception: DllNotFoundException' "$out/anycpu/without.log"; then
  passed ZamrelNativeLoader.cs "without it the same call finds no DLL"
else
  failed ZamrelNativeLoader.cs "without it the call did not fail with DllNotFoundException" "$out/anycpu/without.log"
fi
cp "$out/anycpu/ZamrelBinding.dll" "$build/x64/bin/Zamrel.dll" "$out/firstcard/" 2>/dev/null
if csc_in "$out/firstcard" csc.log FirstCard.dll -r:ZamrelBinding.dll "$(windows_path "$snippets/FirstCard.cs")"; then
  passed FirstCard.cs "compiled by the .NET Core SDK's csc"
else
  failed FirstCard.cs "compiled by the .NET Core SDK's csc: failed" "$out/firstcard/csc.log"
fi

# ---- NuGet: the guide's nuget.config and `dotnet add package` --------------
# The package as make dist packs it (FEED), in the kit's packages folder
# (scripts/lib/release.sh); a fresh project holding FirstCard.cs, with
# nuget.config beside it (the folder's path put in); in it, the guide's own
# command line, then a build, with no network (a network namespace of its
# own) and an empty package folder. The Wine user's own NuGet settings name
# nuget.org: the restore's sources must be the kit's folder alone, and with a
# copy of nuget.config without <clear /> they must not be.
version=$(release_version)
mkdir -p "$out/nuget"
feed="$out/nuget/kit/$(release_packages nuget)"
placeholder='C:\path\to\kit\packages\nuget'
# The command line the guide shows, run as it is (after "dotnet").
read -r -a add_package < <(sed -n 's/^    dotnet \(add package Zamrel .*\)$/\1/p' "$root/kit/README.md" | head -1)
offline_dotnet() { # FOLDER LOG ARGUMENTS...
  local folder=$1 log=$2
  shift 2
  (cd "$folder" && NUGET_PACKAGES="$(windows_path "$folder/packages")" \
     timeout 300 unshare -n "$root/scripts/wine-run" "$dotnet_sdk/dotnet.exe" "$@") >"$log" 2>&1
}
# desk NAME CONFIG: a project NAME beside the nuget.config CONFIG, the
# package's folder put in for the guide's path; the guide's command run in
# it, then a restore that names its sources (NAME/restore.log).
desk() {
  local folder="$out/nuget/$1"
  mkdir -p "$folder"
  printf '<Project Sdk="Microsoft.NET.Sdk">\n  <PropertyGroup>\n    <OutputType>Exe</OutputType>\n    <TargetFramework>netcoreapp2.2</TargetFramework>\n  </PropertyGroup>\n</Project>\n' \
    >"$folder/Desk.csproj"
  cp "$snippets/FirstCard.cs" "$folder/"
  python3 -c 'import sys; text = open(sys.argv[1]).read(); assert sys.argv[2] in text, "no " + sys.argv[2]
open(sys.argv[3], "w").write(text.replace(sys.argv[2], sys.argv[4]))' "$2" "$placeholder" "$folder/nuget.config" "$(windows_path "$feed")" \
    && offline_dotnet "$folder" "$folder/add.log" "${add_package[@]}" \
    && offline_dotnet "$folder" "$folder/restore.log" restore -v:detailed
}
# The sources the restore took, as NuGet's restore task resolved them.
sources() { sed -n "s/^ *(out) OutputSources '\(.*\)'\r*$/\1/p" "$out/nuget/$1/restore.log" | head -1; }
if ! { mkdir -p "$feed" && cp "$packed/Zamrel.$version.nupkg" "$feed/"; } 2>"$out/nuget/copy.log"; then
  failed nuget.config "no package in $packed" "$out/nuget/copy.log"
elif [ "${add_package[*]}" != "add package Zamrel --version $version" ]; then
  failed nuget.config "the guide's command is not 'dotnet add package Zamrel --version $version': '${add_package[*]}'"
elif ! unshare -n true 2>"$out/nuget/unshare.log"; then
  failed nuget.config "no network namespace to run the restore without network (unshare -n)" "$out/nuget/unshare.log"
else
  if desk desk "$snippets/nuget.config" && grep -q "<PackageReference Include=\"Zamrel\" Version=\"$version\" />" "$out/nuget/desk/Desk.csproj"; then
    passed nuget.config "beside a project, 'dotnet ${add_package[*]}' (the guide's) added Zamrel from the kit's $(release_packages nuget), with no network"
    if [ "$(sources desk)" = "$(windows_path "$feed")" ]; then
      passed nuget.config "the restore's one source: the kit's folder"
    else
      failed nuget.config "the restore's sources: '$(sources desk)', not the kit's folder alone" "$out/nuget/desk/restore.log"
    fi
    if offline_dotnet "$out/nuget/desk" "$out/nuget/desk/build.log" build -nologo -v:m -nodeReuse:false -p:UseSharedCompilation=false \
       && [ -f "$out/nuget/desk/bin/Debug/netcoreapp2.2/Desk.dll" ]; then
      passed nuget.config "FirstCard.cs built against the package, with no network"
    else
      failed nuget.config "FirstCard.cs did not build against the package" "$out/nuget/desk/build.log"
    fi
  else
    failed nuget.config "'dotnet ${add_package[*]}' beside it failed with no network" "$out/nuget/desk/add.log"
  fi
  grep -v '<clear />' "$snippets/nuget.config" >"$out/nuget/no-clear.config"
  desk no-clear "$out/nuget/no-clear.config" || true
  if [[ "$(sources no-clear)" == *api.nuget.org* ]]; then
    passed nuget.config "without <clear /> the restore's sources take in nuget.org"
  else
    failed nuget.config "without <clear /> the restore's sources are '$(sources no-clear)': the check proves nothing" "$out/nuget/no-clear/restore.log"
  fi
fi

# ---- Python -----------------------------------------------------------------
mkdir -p "$out/python"
standin="$out/python/libzamrel_standin.so"
cc -std=c99 -Wall -Wextra -Werror -shared -I"$root/include" -D_POSIX_C_SOURCE=199309L -fPIC \
  "$root/tests/kit/standin/zamrel_standin.c" -o "$standin" >"$out/python/standin.log" 2>&1 \
  || { failed first_card.py "the stand-in library did not build" "$out/python/standin.log"; failed desk_asyncio.py "the stand-in library did not build"; }
for snippet in first_card.py desk_asyncio.py; do
  step "$snippet" "byte-compiled and parsed as Python 3.8" "$out/python/${snippet%.py}_compile.log" \
    env PYTHONPYCACHEPREFIX="$out/python/cache" python3 -c \
      'import ast, py_compile, sys; py_compile.compile(sys.argv[1], doraise=True); ast.parse(open(sys.argv[1]).read(), sys.argv[1], feature_version=(3, 8))' \
      "$snippets/$snippet"
done
run_python() { # SNIPPET DELAY_MS
  timeout 120 env PYTHONDONTWRITEBYTECODE=1 python3 "$here/run_python_snippet.py" "$snippets/$1" "$standin" \
    "$out/python/${1%.py}" "$2" >"$out/python/${1%.py}.log" 2>&1
}
run_python first_card.py 0
if grep -qx 'Lock number 01020A check-out 2512161200' "$out/python/first_card.log" && grep -qx 'exit 0' "$out/python/first_card.log" \
   && grep -qx 'calls: initializeUSB GuestCard ReadCard GetGuestLockNoByCardDataStr GetGuestETimeByCardDataStr' "$out/python/first_card.log"; then
  passed first_card.py "ran against the stand-in library"
else
  failed first_card.py "did not run as expected against the stand-in library" "$out/python/first_card.log"
fi
# Each card call of the stand-in takes 400 ms: the clock, every 0.5 s, must
# tick at least twice while they run, which it cannot if they block the loop.
run_python desk_asyncio.py 400
ticks=$(grep -c '^desk: still serving$' "$out/python/desk_asyncio.log")
if [ "$ticks" -ge 2 ] && grep -qx 'GuestCard 0 ReadCard 0 card type 6宾客卡' "$out/python/desk_asyncio.log" \
   && grep -qx 'exit 0' "$out/python/desk_asyncio.log"; then
  passed desk_asyncio.py "ran against the stand-in library: the event loop ran on ($ticks ticks) during 3 card calls of 400 ms"
else
  failed desk_asyncio.py "the event loop did not run on ($ticks ticks), or not the expected result" "$out/python/desk_asyncio.log"
fi

# ---- Node -------------------------------------------------------------------
step first_card.js "node --check" "$out/first_card_js_check.log" node --check "$snippets/first_card.js"
# The agent's fetch example runs in a browser page: its syntax is checked here;
# what it does is what tests/agent/browser.test.mjs does in Chromium.
step agent_fetch.mjs "node --check" "$out/agent_fetch_check.log" node --check "$snippets/agent_fetch.mjs"
# The public page's code and the policy that allows it: checked here; run in
# Chromium by tests/agent/lna.test.mjs (the page imports agent_lna.mjs, the
# policy file is given to Chromium as a managed policy).
step agent_lna.mjs "node --check" "$out/agent_lna_check.log" node --check "$snippets/agent_lna.mjs"
step lna-policy.json "a JSON object naming LocalNetworkAccessAllowedForUrls" "$out/lna_policy_check.log" \
  node -e 'const p = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")); if (!Array.isArray(p.LocalNetworkAccessAllowedForUrls)) process.exit(1)' \
  "$snippets/lna-policy.json"
# For the run under Wine below: the binding as its npm package installs it,
# its dependencies from the Windows Node.js toolchain (scripts/lib/toolchains.sh).
app="$out/node-app"
mkdir -p "$app/node_modules/zamrel/x64"
cp "$root/bindings/node/zamrel.js" "$root/bindings/node/package.json" "$app/node_modules/zamrel/"
cp "$build/x64/bin/Zamrel.dll" "$app/node_modules/zamrel/x64/"
for module in koffi @koromix iconv-lite safer-buffer; do
  cp -r "$node_win_dir/node_modules/$module" "$app/node_modules/"
done
cp "$snippets/first_card.js" "$app/"

# ---- The CI recipe, on a free port ----------------------------------------
mkdir -p "$out/recipe"
# recipe NAME [locksim options] -- COMMAND...: with-locksim.sh on a free port;
# its output in NAME.log, the simulator's in NAME.locksim.log.
recipe() {
  local name=$1
  shift
  LOCKSIM=$locksim LOCKSIM_LOG="$out/recipe/$name.locksim.log" timeout 120 \
    bash "$snippets/with-locksim.sh" --port 0 "$@" >"$out/recipe/$name.log" 2>&1
}
# closed NAME: the simulator of that run no longer takes connections.
closed() {
  python3 -c 'import socket, sys
try:
    socket.create_connection(("127.0.0.1", int(open(sys.argv[1]).read())), timeout=5).close()
except ConnectionRefusedError:
    sys.exit(0)
sys.exit(1)' "$out/recipe/$1.port"
}
client=(python3 "$here/wire_client.py")
issue='KR|BN01|CN0|RN01020A|CT06|CO2712161200|LS1'
# NAME|locksim options|exchanges: REQUEST=REPLY ("-": none)
recipe_cases=(
  "plain||KB|BT50=AS0 KI|=AS0|CD"
  "fail-count|--fail 3 --fail-count 2|KB|BT50=AS3 KI|=AS3 KB|BT50=AS0"
  "silent|--silent|KB|BT50=-"
  "script|--script $snippets/desk-ci.txt|KI|=AS0|CD5521 $issue=AS0|CD5521 $issue=AS3 $issue=- KB|BT50=-"
)
for recipe_case in "${recipe_cases[@]}"; do
  IFS='|' read -r name options rest <<<"$recipe_case"
  # (the exchanges hold "|": everything after the second field)
  exchanges=${recipe_case#"$name|$options|"}
  # shellcheck disable=SC2086 # options and exchanges are word lists
  if recipe "$name" $options -- "${client[@]}" "$out/recipe/$name.port" $exchanges && closed "$name"; then
    passed with-locksim.sh "${options:-no options}: answered as steered, stopped after"
    [ "$name" = script ] && passed desk-ci.txt "run by with-locksim.sh --script: every step as its comment says"
  else
    failed with-locksim.sh "${options:-no options}: not as steered, or not stopped" "$out/recipe/$name.log"
    [ "$name" = script ] && failed desk-ci.txt "not as its comment says" "$out/recipe/$name.log"
  fi
done
# A failing test's status comes through, with the simulator's log.
recipe failing -- "${client[@]}" "$out/recipe/failing.port" 'KB|BT50=AS7'
code=$?
if [ "$code" -eq 1 ] && grep -qF "exited with 1; locksim's log:" "$out/recipe/failing.log" \
   && grep -qF -- '-> AS0  (beep (50))' "$out/recipe/failing.log" && closed failing; then
  passed with-locksim.sh "a failing test: its status 1 and the simulator's log"
else
  failed with-locksim.sh "a failing test: exit $code, or no log" "$out/recipe/failing.log"
fi
# A simulator that does not start: the recipe says why and runs no test.
printf 'on KR 2: fail three\n' >"$out/recipe/bad-script.txt"
recipe bad-start --script "$out/recipe/bad-script.txt" -- touch "$out/recipe/bad-start.ran"
code=$?
if [ "$code" -ne 0 ] && [ ! -e "$out/recipe/bad-start.ran" ] && grep -qF 'locksim did not start:' "$out/recipe/bad-start.log" \
   && grep -qF 'status "three" is not a number' "$out/recipe/bad-start.log"; then
  passed with-locksim.sh "a simulator that does not start: exit $code, its message, no test run"
else
  failed with-locksim.sh "a simulator that does not start: exit $code, or a test ran" "$out/recipe/bad-start.log"
fi

# ---- The recipe as a CI runs it: port 10086, the quick starts under Wine --
mkdir -p "$out/e2e"
"$root/scripts/port-lock" env LOCKSIM="$locksim" LOCKSIM_LOG="$out/e2e/locksim.log" timeout 900 \
  bash "$snippets/with-locksim.sh" -- bash "$here/quickstarts_under_wine.sh" "$out" >"$out/e2e/run.log" 2>&1
code=$?
while IFS= read -r line; do
  case $line in
    "ok   "*) rest=${line#ok   }; passed "${rest%%:*}" "${rest#*: }" ;;
    "FAIL "*) rest=${line#FAIL }; failed "${rest%%:*}" "${rest#*: }" "$out/e2e/run.log" ;;
  esac
done <"$out/e2e/run.log"
if [ "$code" -eq 0 ]; then
  passed with-locksim.sh "ran the C, C# and Node quick starts under Wine against the simulator on 127.0.0.1:10086"
else
  failed with-locksim.sh "the quick starts against the simulator on 127.0.0.1:10086: exit $code" "$out/e2e/run.log"
fi

# ---- One line per snippet ---------------------------------------------------
if [ ${#readme_problems[@]} -eq 0 ]; then
  check_ok "README.md: every code block is a snippet file below; troubleshooting table: ${doctor_table#ok   }; the check noticed $noticed of $faults faults put into a copy"
else
  for problem in "${readme_problems[@]}"; do check_fail "README.md: $problem"; done
fi
for file in "$snippets"/*; do
  name=$(basename "$file")
  if [ -n "${failed[$name]:-}" ]; then
    check_fail "$name: ${failed[$name]}${done[$name]:+ (passed: ${done[$name]})}"
  elif [ -z "${done[$name]:-}" ]; then
    check_fail "$name: nothing checks it (add it to tests/kit/readme/check_snippets.sh)"
  else
    check_ok "$name: ${done[$name]}"
  fi
done
for log in $(printf '%s\n' "${logs[@]}" | sort -u); do
  echo "---- $log"
  cat "$log"
done
check_finish "README snippets"

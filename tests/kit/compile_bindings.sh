#!/usr/bin/env bash
# Compiles each binding with its sample, as far as this machine can: C# with
# Mono's compiler, the Pascal unit and sample with Free Pascal in Delphi mode
# (compiled, not linked: there is no Zamrel for Linux to link), the Python
# module and sample byte-compiled. Usage: compile_bindings.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out="${1:-$root/build}/kit"
rm -rf "$out"
mkdir -p "$out/csharp" "$out/pascal" "$out/python"
b="$root/bindings"

mcs -warnaserror -out:"$out/csharp/ZamrelSample.exe" "$b/csharp/Zamrel.cs" "$b/csharp/Sample.cs"
echo "ok   C#: Zamrel.cs and Sample.cs compiled (mcs)"

fpc -Mdelphi -Cn -Sew -vw -FE"$out/pascal" -FU"$out/pascal" "$b/pascal/sample.dpr" >"$out/pascal/fpc.log" 2>&1 \
  || { cat "$out/pascal/fpc.log"; exit 1; }
echo "ok   Pascal: Zamrel.pas and sample.dpr compiled (fpc, Delphi mode)"

PYTHONPYCACHEPREFIX="$out/python" python3 -m py_compile "$b/python/zamrel.py" "$b/python/sample.py"
# The binding is for Python 3.8+: its grammar must be 3.8's (best effort:
# ast's feature_version does not see every newer construct).
python3 -c 'import ast, sys; [ast.parse(open(f).read(), f, feature_version=(3, 8)) for f in sys.argv[1:]]' \
  "$b/python/zamrel.py" "$b/python/sample.py"
echo "ok   Python: zamrel.py and sample.py compiled (py_compile, and parsed as Python 3.8)"

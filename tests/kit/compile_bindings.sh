#!/usr/bin/env bash
# Compiles each binding with its sample, as far as this machine can: C# with
# Mono's compiler, the Pascal unit and sample with Free Pascal in Delphi mode
# (compiled, not linked: there is no Zamrel for Linux to link), the Python
# module and sample byte-compiled. Usage: compile_bindings.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out="${1:-$root/build}/kit/compiled"
rm -rf "$out"
mkdir -p "$out/csharp" "$out/pascal" "$out/python"
b="$root/bindings"
source "$root/scripts/lib/check.sh"

mcs -warnaserror -out:"$out/csharp/ZamrelSample.exe" "$b/csharp/Zamrel.cs" "$b/csharp/Sample.cs"
check_ok "C#: Zamrel.cs and Sample.cs compiled (mcs)"

bash "$root/tests/kit/pascal/compile_modes.sh" "$out/pascal"

PYTHONPYCACHEPREFIX="$out/python" python3 -m py_compile "$b/python/zamrel.py" "$b/python/sample.py"
# The binding is for Python 3.8+: its grammar must be 3.8's (best effort:
# ast's feature_version does not see every newer construct).
python3 -c 'import ast, sys; [ast.parse(open(f).read(), f, feature_version=(3, 8)) for f in sys.argv[1:]]' \
  "$b/python/zamrel.py" "$b/python/sample.py"
check_ok "Python: zamrel.py and sample.py compiled (py_compile, and parsed as Python 3.8)"
check_finish "bindings compiled"

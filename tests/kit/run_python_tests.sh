#!/usr/bin/env bash
# The Python binding on this machine's Python, against the stand-in library
# (tests/kit/standin: the header's 21 functions, answering from a table, no
# lock service): builds the stand-in with the host compiler (and, to keep it
# buildable, with MinGW for Windows), runs tests/kit/python/test_zamrel.py,
# writes the binding's declaration dump for the interface check, then shows
# that the tests catch each fault of check_mutations.py.
# Usage: run_python_tests.sh [BUILD]   (writes BUILD/kit/standin)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(mkdir -p "${1:-$root/build}" && cd "${1:-$root/build}" && pwd)
out="$build/kit/standin"
source="$root/tests/kit/standin/zamrel_standin.c"
flags=(-std=c99 -Wall -Wextra -Werror -shared -I"$root/include")
mkdir -p "$out"
source "$root/scripts/lib/check.sh"

cc="${CC:-cc}"
"$cc" "${flags[@]}" -D_POSIX_C_SOURCE=199309L -fPIC "$source" -o "$out/libzamrel_standin.so"
check_ok "stand-in built: $out/libzamrel_standin.so ($cc)"
x86_64-w64-mingw32-gcc "${flags[@]}" "$source" -o "$out/zamrel_standin_x64.dll"
i686-w64-mingw32-gcc "${flags[@]}" -Wl,--kill-at "$source" -o "$out/zamrel_standin_x86.dll"
check_ok "stand-in also built for Windows: zamrel_standin_x64.dll, zamrel_standin_x86.dll (MinGW)"

export ZAMREL_STANDIN="$out/libzamrel_standin.so" PYTHONDONTWRITEBYTECODE=1
cd "$root/tests/kit/python"
echo "== test_zamrel.py ($(python3 --version))"
check "test_zamrel.py (above)" python3 -m unittest -v test_zamrel 2>&1

python3 dump_declarations.py --out "$out/python_declarations.json"
check_ok "declarations of the binding, as loaded: $out/python_declarations.json"

echo "== check_mutations.py (each fault of the binding must fail the tests)"
check "check_mutations.py: each fault failed the tests (above)" python3 check_mutations.py

check_finish "python binding"

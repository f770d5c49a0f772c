#!/usr/bin/env bash
# The Python wheels: builds them from BUILD's DLLs with scripts/pack-python.sh
# (as make dist does) into BUILD/kit/wheels, or takes those in WHEELS (e.g.
# dist), and runs tests/kit/python/test_wheels.py on them with Debian's Python
# and pip (python3-pip), against the stand-in library that
# run_python_tests.sh builds into BUILD/kit/standin.
# Usage: run_wheel_tests.sh [BUILD [WHEELS]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
python=/usr/bin/python3

export ZAMREL_STANDIN="$build/kit/standin/libzamrel_standin.so" PYTHONDONTWRITEBYTECODE=1
[ -f "$ZAMREL_STANDIN" ] || { echo "wheels: no $ZAMREL_STANDIN (tests/kit/run_python_tests.sh builds it)" >&2; exit 1; }
if [ -n "${2:-}" ]; then
  ZAMREL_WHEELS=$(cd "$2" && pwd)
else
  ZAMREL_WHEELS="$build/kit/wheels"
  rm -rf "$ZAMREL_WHEELS"
  bash "$root/scripts/pack-python.sh" "$build" "$ZAMREL_WHEELS"
fi
export ZAMREL_WHEELS

cd "$root/tests/kit/python"
echo "== test_wheels.py on $ZAMREL_WHEELS ($("$python" --version), $("$python" -m pip --version | cut -d' ' -f1-2))"
source "$root/scripts/lib/check.sh"
check "test_wheels.py (above)" "$python" -m unittest -v test_wheels 2>&1
check_finish "python wheels"

"""Runs a Python snippet of the kit README on this machine's Python, with the
binding as the snippet imports it (zamrel.py) and the stand-in library
(tests/kit/standin) in the place of its Zamrel.dll, in a folder of its own.
Prints what the snippet printed, then "exit N" and the library functions it
called, in order.
Usage: run_python_snippet.py SNIPPET STANDIN_LIBRARY WORK_FOLDER [DELAY_MS]
DELAY_MS: how long each card call of the stand-in takes (default 0).
"""
import contextlib
import ctypes
import io
import os
import runpy
import shutil
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "tests" / "kit" / "python"))
import standin  # noqa: E402  (ctypes.WinDLL where there is none)


def main(snippet, library, work, delay_ms="0"):
    work = Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # As after "pip install" or with the kit's loose files: the DLL beside zamrel.py.
    shutil.copy(ROOT / "bindings" / "python" / "zamrel.py", work / "zamrel.py")
    shutil.copy(library, work / "Zamrel.dll")
    standin.provide_windll()
    sys.path.insert(0, str(work))
    # The same library file as the binding loads, so the same answers and log.
    controls = standin.StandIn(str(work / "Zamrel.dll"))
    controls.reset()
    controls.delay(int(delay_ms))

    output = io.StringIO()
    code = 0
    with contextlib.redirect_stdout(output):
        try:
            runpy.run_path(snippet, run_name="__main__")
        except SystemExit as end:
            code = end.code if isinstance(end.code, int) else (0 if end.code is None else 1)
            if isinstance(end.code, str):
                print(end.code)
    print(output.getvalue(), end="")
    print(f"exit {code}")
    print("calls:", " ".join(call.name for call in controls.log()))


if __name__ == "__main__":
    main(*sys.argv[1:])

#!/usr/bin/env python3
"""Shows that test_zamrel.py catches real faults of the binding: each
mutation below is applied to a copy of bindings/python, the tests run
against the copy, and they must fail. Prints, per mutation, the tests that
failed. Exits 1 when a mutation goes unnoticed.

Usage: check_mutations.py   (ZAMREL_STANDIN names the built stand-in)
"""
from __future__ import annotations

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
BINDING = HERE.parents[2] / "bindings" / "python"

# label, text in zamrel.py (must occur once), its replacement
MUTATIONS = [
    ("texts declared c_wchar_p", "_TEXT = c_char_p", "_TEXT = ctypes.c_wchar_p"),
    ("argtypes never set", "        function.argtypes = argtypes\n", ""),
    ("GuestCard given check-out and lock number swapped", "_now(), until, lock, b)", "_now(), lock, until, b)"),
    ("card type call given a 17-byte buffer", "_call(CARDTYPE_BUFSIZE,", "_call(17,"),
    ("the default DLL loaded by bare name", "return os.path.join(os.path.dirname(os.path.abspath(__file__)), DLL_NAME)",
     "return DLL_NAME"),
    ("a relative path loaded as given", "else os.path.abspath(path)", "else os.fspath(path)"),
    ("the link thread polls every 20 ms", "        self._event.wait()\n", "        self._event.wait(0.02)\n"),
    ("close() returns before its queued calls ran", "        concurrent.futures.wait(pending)\n", ""),
    ("the thread ends without the queued calls", "if item is None and self.ending:", "if self.ending:"),
    ("no opening again after a 1", "                link_thread.reopen = True\n", "                pass\n"),
    ("a new link thread never opens again", "_shared = _LinkThread(_opened)", "_shared = _LinkThread(False)"),
]


# The test runs mostly wait (card calls of the stand-in take their time), so
# several mutations run at once.
PARALLEL = 4


def try_mutation(label: str, old: str, new: str) -> tuple[str, bool]:
    """The line to print for one mutation, and whether it went unnoticed."""
    with tempfile.TemporaryDirectory() as folder:
        copy = Path(folder, "python")
        shutil.copytree(BINDING, copy)
        source = (copy / "zamrel.py").read_text()
        if source.count(old) != 1:
            return f"?    {label}: {old!r} is not in zamrel.py once; update this check", True
        (copy / "zamrel.py").write_text(source.replace(old, new))
        run = subprocess.run([sys.executable, "-m", "unittest", "test_zamrel"], cwd=HERE, capture_output=True,
                             text=True, timeout=600, env={**os.environ, "ZAMREL_BINDING": str(copy)})
    failed = sorted(set(re.findall(r"^(?:FAIL|ERROR): (\w+)", run.stderr, re.M)))
    if run.returncode == 0:
        return f"MISSED  {label}: the tests pass", True
    return f"caught  {label}: {', '.join(failed) or run.stderr.strip().splitlines()[-1]}", False


def main() -> int:
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        results = list(pool.map(lambda mutation: try_mutation(*mutation), MUTATIONS))
    for line, _ in results:
        print(line)
    return 1 if any(missed for _, missed in results) else 0

if __name__ == "__main__":
    sys.exit(main())

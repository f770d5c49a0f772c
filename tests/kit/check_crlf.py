#!/usr/bin/env python3
"""The bindings' Windows source files (.bas, .pas, .dpr, .cs) have CRLF line
endings only, with no lone LF or CR, and .gitattributes keeps them so
(eol=crlf). Usage: check_crlf.py"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SUFFIXES = {".bas", ".pas", ".dpr", ".cs"}


def lone_line_ends(data):
    """Line numbers (from 1) of the lone LFs and lone CRs in data."""
    return [data.count(b"\n", 0, m.start()) + 1 for m in re.finditer(rb"(?<!\r)\n|\r(?!\n)", data)]


def main():
    files = sorted(p for p in (ROOT / "bindings").rglob("*") if p.suffix in SUFFIXES and p.is_file())
    if not files:
        print("FAIL no .bas, .pas, .dpr or .cs files in bindings/")
        return 1
    names = [str(p.relative_to(ROOT)) for p in files]
    attributes = subprocess.run(["git", "check-attr", "eol", "--", *names], cwd=ROOT, check=True,
                                capture_output=True, text=True).stdout.splitlines()
    problems = [line.replace(": eol: ", ": .gitattributes gives eol ")
                for line in attributes if not line.endswith(": eol: crlf")]
    for path, name in zip(files, names):
        data = path.read_bytes()
        lines = lone_line_ends(data)
        if lines:
            problems.append(f"{name}: {len(lines)} line(s) without CRLF, first at line {lines[0]}")
        elif data and not data.endswith(b"\r\n"):
            problems.append(f"{name}: the last line has no CRLF")
    for problem in problems:
        print(f"FAIL {problem}")
    if not problems:
        print(f"ok   CRLF line endings only, kept by .gitattributes: {', '.join(names)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

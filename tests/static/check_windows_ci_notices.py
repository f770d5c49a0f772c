#!/usr/bin/env python3
"""check_windows_ci.py must notice a broken workflow or presets file.

The files it reads are copied to a temporary folder; the copy as it is must
pass, and each case below changes one thing in a fresh copy and expects the
check to fail with a line that names it.

Usage: check_windows_ci_notices.py
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CHECK = Path(__file__).with_name("check_windows_ci.py")
FILES = [".github/workflows/windows.yml", "CMakePresets.json", "vcpkg.json", "Makefile"]
WORKFLOW = ".github/workflows/windows.yml"

# file, text, replacement, words the failure names
CASES = [
    (WORKFLOW, "    runs-on: windows-2022", "   runs-on: windows-2022", "does not parse"),
    (WORKFLOW, "runs-on: windows-2022", "runs-on: ubuntu-latest", "not a Windows runner"),
    (WORKFLOW, "preset: [vs-x86-vcpkg, vs-x64-vcpkg]", "preset: [vs-x86-vcpk, vs-x64-vcpkg]",
     "configure preset 'vs-x86-vcpk' is not in CMakePresets.json"),
    (WORKFLOW, "preset: [vs-x86-vcpkg, vs-x64-vcpkg]", "preset: [vs-x86-vcpkg, x64]",
     "configure preset 'x64' is not a Windows preset"),
    (WORKFLOW, "preset: [vs-x86-vcpkg, vs-x64-vcpkg]", "preset: [vs-x86-vcpkg, vs-x86]",
     "no job configures a x64 build"),
    (WORKFLOW, "cmake --build --preset ${{ matrix.preset }}-debug", "cmake --build --preset vs-x64-debug",
     "build preset 'vs-x64-debug' uses configure preset 'vs-x64', which no earlier step of the job configured"),
    (WORKFLOW, "run: cmake --preset ${{ matrix.preset }}", "run: cmak --preset ${{ matrix.preset }}",
     "'cmak' is no command the workflow may run"),
    (WORKFLOW, "run: ctest --preset ${{ matrix.preset }} -j 2",
     "run: ctest --preset ${{ matrix.preset }} -j 2 && bash scripts/windows-ci-extra.sh",
     "'scripts/windows-ci-extra.sh' not found in the repository"),
    (WORKFLOW, "run: ctest --preset ${{ matrix.preset }} -j 2", "run: make test-windows",
     "make target 'test-windows' is not in the Makefile"),
    (WORKFLOW, "uses: actions/checkout@v4", "uses: actions/checkout", "has no version"),
    ("CMakePresets.json",
     ',\n    { "name": "vs-x64-vcpkg-debug", "inherits": "vs-debug", "configurePreset": "vs-x64-vcpkg" }\n  ],\n  "testPresets"',
     '\n  ],\n  "testPresets"', "build preset 'vs-x64-vcpkg-debug' is not in CMakePresets.json"),
    ("CMakePresets.json", '"inherits": [ "vs-x86", "vcpkg" ]', '"inherits": [ "vs-x86", "vcpkgg" ]',
     "configure preset 'vs-x86-vcpkg' inherits 'vcpkgg', which is no configure preset"),
    ("CMakePresets.json", '"configurePreset": "fuzz",\n      "filter"', '"configurePreset": "fuzzz",\n      "filter"',
     "test preset 'fuzz' names configurePreset 'fuzzz', which is no configure preset"),
    ("CMakePresets.json", '"inherits": "vs",\n      "architecture": { "value": "x64"', '"inherits": "vs-x64",\n      "architecture": { "value": "x64"',
     "configure preset 'vs-x64' inherits from itself"),
    ("vcpkg.json", '"gtest"', '"fmt"', "vcpkg.json does not ask for gtest"),
]


def run_check(root):
    result = subprocess.run([sys.executable, "-B", str(CHECK), str(root)], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def fresh_copy(folder):
    root = Path(folder) / "repo"
    if root.exists():
        shutil.rmtree(root)
    for name in FILES:
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(ROOT / name, root / name)
    return root


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        code, output = run_check(fresh_copy(folder))
        if code != 0:
            print(f"FAIL: the unchanged copy does not pass:\n{output}")
            return 1
        for file, text, replacement, words in CASES:
            root = fresh_copy(folder)
            path = root / file
            content = path.read_text(encoding="utf-8")
            if content.count(text) != 1:
                print(f"FAIL: {file} holds {content.count(text)} times, not once: {text!r}")
                failures += 1
                continue
            path.write_text(content.replace(text, replacement), encoding="utf-8")
            code, output = run_check(root)
            noticed = code != 0 and any(words in line for line in output.splitlines() if line.startswith("FAIL"))
            print(f"{'ok' if noticed else 'FAIL'}: {file}: {replacement.strip() or 'removed ' + text.strip()!r} -> {words}")
            if not noticed:
                print(f"  the check said (exit {code}):\n{output}")
                failures += 1
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

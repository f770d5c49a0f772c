#!/usr/bin/env python3
"""Writes the guest's test list: the x86 build's tests labelled guest, as
ctest lists them (ctest --show-only=json-v1), one line each for
scripts/x86-guest/guest-tests.sh:

    NAME <tab> TIMEOUT <tab> ENVIRONMENT <tab> SKIP-REGEX <tab> PROGRAM ARGS...

in order of their COST, the costliest first (as ctest orders them), so that
the guest's lanes do not end with one long test running alone.

ENVIRONMENT is space-separated NAME=VALUE pairs; an empty field is "-" (the
guest's shell would run two tabs together); PROGRAM is a file name in
the build's bin folder, which the guest receives as its working folder.
Usage: test-list.py BUILD_DIR OUT_FILE"""
import json
import os
import subprocess
import sys

build, out = sys.argv[1], sys.argv[2]
bin_dir = os.path.realpath(os.path.join(build, "bin"))
shown = subprocess.run(["ctest", "--show-only=json-v1", "-L", "^guest$"], cwd=build,
                       capture_output=True, text=True, check=True)
tests = json.loads(shown.stdout)["tests"]


def plain(word, what, name):
    """A word the guest's shell can split on spaces and tabs as it is."""
    if not word or any(c in word for c in " \t\n'\"\\$`*?[]"):
        sys.exit(f"test-list: {name}: {what} {word!r} has characters the guest's list cannot carry")
    return word


def cost(test):
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    return -float(props.get("COST", 0))


lines = []
for test in sorted(tests, key=cost):
    name = test["name"]
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    command = test.get("command") or []
    if not command:
        sys.exit(f"test-list: {name} has no command")
    program = os.path.realpath(command[0])
    if os.path.dirname(program) != bin_dir:
        sys.exit(f"test-list: {name}: {program} is not in {bin_dir}, the folder the guest receives")
    workdir = os.path.realpath(props.get("WORKING_DIRECTORY", bin_dir))
    if workdir != bin_dir:
        sys.exit(f"test-list: {name}: it runs in {workdir}; in the guest programs run in {bin_dir}")
    environment = [plain(e, "environment entry", name) for e in props.get("ENVIRONMENT", [])]
    skip = props.get("SKIP_REGULAR_EXPRESSION", [])
    if any("\t" in s or "\n" in s for s in skip) or len(skip) > 1:
        sys.exit(f"test-list: {name}: at most one skip expression, without tabs")
    words = [os.path.basename(program)] + [plain(a, "argument", name) for a in command[1:]]
    timeout = int(float(props.get("TIMEOUT", 1500)))
    lines.append("\t".join([plain(name, "name", name), str(timeout), " ".join(environment) or "-",
                            skip[0] if skip else "-", " ".join(words)]))

if not lines:
    sys.exit(f"test-list: ctest lists no test labelled guest in {build}")
with open(out, "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
print(f"test-list: {len(lines)} tests for the guest: {', '.join(l.split(chr(9))[0] for l in lines)}")

#!/usr/bin/env python3
"""What can be checked here of the Windows CI workflow, which only runs on
GitHub's Windows runners: .github/workflows/windows.yml parses, runs on
Windows, and every command of its steps is one the repository has: each
preset it names exists in CMakePresets.json, is a Windows one and is built
and tested after being configured in the same job (with vcpkg.json asking
for GoogleTest where the preset takes it from vcpkg); a script it runs exists.
Its configure presets, over the matrix, build both widths (Win32 and x64).
Every preset's inherits and configurePreset in CMakePresets.json resolve.

Usage: check_windows_ci.py [ROOT]   (the repository; default this one)
Prints one FAIL line per problem and exits 1, or one OK line.
"""
import itertools
import json
import re
import shlex
import sys
from pathlib import Path

try:
    import yaml
except ImportError:
    sys.exit("FAIL: python3-yaml (Debian's) is needed to read the workflow")

WORKFLOW = ".github/workflows/windows.yml"
KINDS = {"configurePresets": "configure", "buildPresets": "build", "testPresets": "test"}
# Commands a step may run besides cmake, ctest, make and the repository's scripts.
SHELL_BUILTINS = {"echo"}
INTERPRETERS = {"bash", "sh", "python", "python3", "pwsh", "powershell"}


class Presets:
    def __init__(self, path, problems):
        self.problems = problems
        self.by_kind = {kind: {} for kind in KINDS.values()}
        try:
            data = json.loads(path.read_text(encoding="utf-8"))
        except (OSError, ValueError) as e:
            problems.append(f"{path.name} does not parse: {e}")
            return
        for key, kind in KINDS.items():
            for preset in data.get(key, []):
                self.by_kind[kind][preset["name"]] = preset
        for kind, presets in self.by_kind.items():
            for name, preset in presets.items():
                for parent in self.parents(preset):
                    if parent not in presets:
                        problems.append(f"{kind} preset '{name}' inherits '{parent}', which is no {kind} preset")
                if self.inherits_itself(kind, name):
                    problems.append(f"{kind} preset '{name}' inherits from itself")
                    continue
                if kind != "configure" and not preset.get("hidden"):
                    configure = self.field(kind, name, "configurePreset")
                    if configure not in self.by_kind["configure"]:
                        problems.append(f"{kind} preset '{name}' names configurePreset '{configure}', "
                                        "which is no configure preset")

    @staticmethod
    def parents(preset):
        inherits = preset.get("inherits", [])
        return [inherits] if isinstance(inherits, str) else inherits

    def inherits_itself(self, kind, name):
        to_visit, seen = list(self.parents(self.by_kind[kind][name])), set()
        while to_visit:
            parent = to_visit.pop()
            if parent == name:
                return True
            if parent in seen or parent not in self.by_kind[kind]:
                continue
            seen.add(parent)
            to_visit += self.parents(self.by_kind[kind][parent])
        return False

    def field(self, kind, name, key, seen=()):
        """A preset's field, its own or else from the first of its parents that has it."""
        preset = self.by_kind[kind].get(name)
        if preset is None or name in seen:
            return None
        if key in preset:
            return preset[key]
        for parent in self.parents(preset):
            value = self.field(kind, parent, key, seen + (name,))
            if value is not None:
                return value
        return None

    def usable(self, kind, name):
        """Whether a command line can name it: it exists and is not hidden."""
        preset = self.by_kind[kind].get(name)
        return preset is not None and not preset.get("hidden")


def matrix_combinations(job):
    matrix = (job.get("strategy") or {}).get("matrix") or {}
    axes = {k: v for k, v in matrix.items() if k not in ("include", "exclude")}
    names = list(axes)
    combos = [dict(zip(names, values)) for values in itertools.product(*(axes[n] for n in names))]
    combos = [c for c in combos if not any(all(c.get(k) == v for k, v in e.items()) for e in matrix.get("exclude", []))]
    combos += list(matrix.get("include", []))
    return combos or [{}]


def expand(text, combo):
    def value(m):
        key = m.group(1)
        if key.startswith("matrix."):
            return str(combo.get(key[len("matrix."):], m.group(0)))
        return m.group(0)
    return re.sub(r"\$\{\{\s*([\w.]+)\s*\}\}", value, text)


def commands(script):
    """Each command of a step's script: its words, split at ; && || and |."""
    for line in script.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        words = shlex.split(line, comments=True)
        command = []
        for word in words + [";"]:
            if word in (";", "&&", "||", "|"):
                if command:
                    yield command
                command = []
            else:
                command.append(word)


def option_value(words, option):
    if option in words and words.index(option) + 1 < len(words):
        return words[words.index(option) + 1]
    return None


def check_command(words, root, presets, configured, where, problems):
    program = words[0]
    if program == "cmake":
        preset = option_value(words, "--preset")
        if preset is None:
            problems.append(f"{where}: cmake without --preset: {' '.join(words)}")
            return
        if "--workflow" in words:
            kind = "workflow"
        else:
            kind = "build" if "--build" in words else "configure"
        check_preset(kind, preset, presets, configured, where, problems)
    elif program == "ctest":
        preset = option_value(words, "--preset")
        if preset is None:
            problems.append(f"{where}: ctest without --preset: {' '.join(words)}")
            return
        check_preset("test", preset, presets, configured, where, problems)
    elif program == "make":
        makefile = (root / "Makefile").read_text(encoding="utf-8")
        for target in (w for w in words[1:] if not w.startswith("-") and "=" not in w):
            if not re.search(rf"^{re.escape(target)}\s*:", makefile, re.M):
                problems.append(f"{where}: make target '{target}' is not in the Makefile")
    elif program in INTERPRETERS and len(words) > 1 and not words[1].startswith("-"):
        check_file(words[1], root, where, problems)
    elif "/" in program or "\\" in program:
        check_file(program, root, where, problems)
    elif program not in SHELL_BUILTINS:
        problems.append(f"{where}: '{program}' is no command the workflow may run "
                        "(cmake, ctest, make, or a script in the repository)")


def check_file(path, root, where, problems):
    if not (root / path.replace("\\", "/")).is_file():
        problems.append(f"{where}: '{path}' not found in the repository")


def check_preset(kind, name, presets, configured, where, problems):
    if kind == "workflow" or not presets.usable(kind, name):
        problems.append(f"{where}: {kind} preset '{name}' is not in CMakePresets.json (or is hidden)")
        return
    condition = presets.field(kind, name, "condition") or {}
    if condition.get("rhs") != "Windows":
        problems.append(f"{where}: {kind} preset '{name}' is not a Windows preset (its condition: {condition})")
    if kind == "configure":
        configured.add(name)
    else:
        configure = presets.field(kind, name, "configurePreset")
        if configure not in configured:
            problems.append(f"{where}: {kind} preset '{name}' uses configure preset '{configure}', "
                            "which no earlier step of the job configured")


def check_vcpkg_manifest(root, where, problems):
    """A preset that takes GoogleTest from vcpkg needs the manifest that names it."""
    try:
        manifest = json.loads((root / "vcpkg.json").read_text(encoding="utf-8"))
    except (OSError, ValueError) as e:
        problems.append(f"{where} uses vcpkg, but vcpkg.json does not parse: {e}")
        return
    names = {d if isinstance(d, str) else d.get("name") for d in manifest.get("dependencies", [])}
    if "gtest" not in names:
        problems.append(f"{where} uses vcpkg, but vcpkg.json does not ask for gtest")


def check(root):
    problems = []
    presets = Presets(root / "CMakePresets.json", problems)
    try:
        workflow = yaml.safe_load((root / WORKFLOW).read_text(encoding="utf-8"))
    except (OSError, yaml.YAMLError) as e:
        problems.append(f"{WORKFLOW} does not parse: {e}")
        return problems
    if not isinstance(workflow, dict) or not isinstance(workflow.get("jobs"), dict) or not workflow["jobs"]:
        problems.append(f"{WORKFLOW}: no jobs")
        return problems
    # YAML 1.1 reads the key "on" as true.
    if "on" not in workflow and True not in workflow:
        problems.append(f"{WORKFLOW}: no 'on' (when it runs)")

    architectures = set()
    for job_name, job in workflow["jobs"].items():
        for combo in matrix_combinations(job):
            where_job = f"job {job_name}" + (f" {combo}" if combo else "")
            runs_on = expand(str(job.get("runs-on", "")), combo)
            if "windows" not in runs_on.lower():
                problems.append(f"{where_job}: runs-on '{runs_on}' is not a Windows runner")
            configured = set()
            steps = job.get("steps") or []
            if not steps:
                problems.append(f"{where_job}: no steps")
            for number, step in enumerate(steps, 1):
                where = f"{where_job}, step {number} ({step.get('name', step.get('uses', ''))})"
                if "uses" in step and "@" not in step["uses"]:
                    problems.append(f"{where}: action '{step['uses']}' has no version")
                if "run" in step:
                    try:
                        for words in commands(expand(step["run"], combo)):
                            check_command(words, root, presets, configured, where, problems)
                    except ValueError as e:
                        problems.append(f"{where}: its script does not split into words: {e}")
            for name in configured:
                if "vcpkg" in (presets.field("configure", name, "toolchainFile") or ""):
                    check_vcpkg_manifest(root, f"{where_job}: configure preset '{name}'", problems)
                arch = presets.field("configure", name, "architecture")
                architectures.add(arch.get("value") if isinstance(arch, dict) else arch)
    for width in ("Win32", "x64"):
        if width not in architectures:
            problems.append(f"{WORKFLOW}: no job configures a {width} build (configured: {sorted(map(str, architectures))})")
    return problems


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
    problems = check(root)
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        return 1
    print(f"OK: {WORKFLOW}: its presets, commands and both widths check out against CMakePresets.json")
    return 0


if __name__ == "__main__":
    sys.exit(main())

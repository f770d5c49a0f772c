#!/usr/bin/env python3
"""Checks that a program binds every function of Zamrel.dll by its plain name.

Its import table must hold exactly one module named Zamrel.dll, and from it
the names of the export table (lib/Zamrel.def, without the stdcall @N), each
by name: none decorated, none by ordinal, none missing, none extra.

Usage: check_imports.py LLVM-READOBJ PROGRAM ZAMREL.DEF
"""
import re
import subprocess
import sys


def exported_names(def_path):
    names = []
    for line in open(def_path):
        line = line.split(";")[0].split()
        if line and line[0] not in ("LIBRARY", "EXPORTS"):
            names.append(line[0].split("@")[0])
    return sorted(names)


def imports_by_module(readobj, program):
    text = subprocess.run([readobj, "--coff-imports", program], check=True, capture_output=True,
                          text=True).stdout
    modules = {}
    for block in re.findall(r"Import \{(.*?)\n\}", text, re.S):
        name = re.search(r"Name: (\S+)", block).group(1)
        symbols = re.findall(r"Symbol: (\S*) \((\d+)\)", block)
        modules.setdefault(name, []).extend(symbol or f"<ordinal {hint}>" for symbol, hint in symbols)
    return modules


def main(readobj, program, def_path):
    expected = exported_names(def_path)
    modules = imports_by_module(readobj, program)
    ours = [m for m in modules if m.lower() == "zamrel.dll"]
    problems = []
    if ours != ["Zamrel.dll"]:
        problems.append(f"expected one import module Zamrel.dll, found {ours}")
    imported = sorted(modules.get("Zamrel.dll", []))
    if imported != expected:
        problems.append(f"imports from Zamrel.dll differ: missing {sorted(set(expected) - set(imported))}, "
                        f"unexpected {sorted(set(imported) - set(expected))}")
    decorated = [name for name in imported if "@" in name or name.startswith("_")]
    if decorated:
        problems.append(f"decorated names imported: {decorated}")
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print(f"{program}: {len(imported)} functions from Zamrel.dll, by plain name; "
              f"other modules: {sorted(m for m in modules if m != 'Zamrel.dll')}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

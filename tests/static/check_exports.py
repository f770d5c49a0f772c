#!/usr/bin/env python3
"""Checks a 32-bit Zamrel.dll without running it.

- its export directory: exactly the expected names at the expected ordinals,
  ordinal base 1;
- that every return instruction of each export removes 4 bytes per argument
  (stdcall: `ret $N`, plain `ret` for none);
- that it imports from system DLLs only.

Usage: check_exports.py OBJDUMP DLL DEF_FILE [--count NAME=N]
DEF_FILE is the library's export table (lib/Zamrel.def): lines such as
"GuestCard@40 @6", the name, the bytes of arguments, the ordinal.
--count overrides one expected argument count (to show the check fails).
"""
import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "ws2_32.dll", "msvcrt.dll", "advapi32.dll", "gdi32.dll"}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def expected_table(def_path, overrides):
    """{name: (ordinal, argument count)} from the EXPORTS lines of a .def file."""
    table = {}
    for line in open(def_path):
        export = re.fullmatch(r"\s*(\w+)@(\d+)\s+@(\d+)\s*", line.split(";")[0])
        if export:
            name, arg_bytes, ordinal = export.groups()
            table[name] = (int(ordinal), int(overrides.get(name, int(arg_bytes) // 4)))
    if not table:
        sys.exit(f"FAIL: no exports read from {def_path}")
    return table


def main(argv):
    overrides = {}
    if "--count" in argv:
        i = argv.index("--count")
        name, count = argv[i + 1].split("=")
        overrides[name] = count
        argv = argv[:i] + argv[i + 2:]
    objdump, dll, table_path = argv[1:4]
    expected = expected_table(table_path, overrides)
    problems = []

    headers = run(objdump, "-p", dll)
    image_base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", headers, re.M).group(1), 16)
    base = int(re.search(r"^Ordinal Base\s+(\d+)", headers, re.M).group(1))
    if base != 1:
        problems.append(f"ordinal base is {base}, expected 1")

    # "[   4] +base[   5] 14b0 Export RVA" and, further on, "[   4] ReadCardID_T5557".
    rvas = {int(i): int(rva, 16) for i, rva in re.findall(r"\[\s*(\d+)\] \+base\[\s*\d+\] ([0-9a-f]+) Export RVA", headers)}
    names_part = headers.split("[Ordinal/Name Pointer] Table", 1)[1]
    names_part = names_part.split("\n\n", 1)[0]
    exported = {name: int(i) + base for i, name in re.findall(r"\[\s*(\d+)\] (\S+)", names_part)}
    if set(exported) != set(expected):
        problems.append(f"exported names differ: extra {sorted(set(exported) - set(expected))}, "
                        f"missing {sorted(set(expected) - set(exported))}")
    if len(rvas) != len(expected):
        problems.append(f"{len(rvas)} export addresses, expected {len(expected)}")

    # Disassembly, cut into functions at each "<symbol>:" label.
    functions = {}
    current = None
    for line in run(objdump, "-d", "--no-show-raw-insn", dll).splitlines():
        label = re.match(r"^([0-9a-f]+) <(.+)>:$", line)
        if label:
            current = int(label.group(1), 16)
            functions[current] = []
        elif current is not None and "\t" in line:
            functions[current].append(line.split("\t", 1)[1].strip())

    for name, (ordinal, count) in sorted(expected.items(), key=lambda e: e[1][0]):
        if name not in exported:
            continue
        if exported[name] != ordinal:
            problems.append(f"{name}: ordinal {exported[name]}, expected {ordinal}")
        address = image_base + rvas.get(exported[name] - base, 0)
        body = functions.get(address)
        if body is None:
            problems.append(f"{name}: no function at {address:#x}")
            continue
        rets = [i for i in body if re.match(r"^ret[lw]?\b", i)]
        want = f"${count * 4:#x}" if count else None
        if not rets:
            problems.append(f"{name}: no return instruction found")
        for ret in rets:
            operand = ret.split()[1] if len(ret.split()) > 1 else None
            if operand != want:
                problems.append(f"{name}: '{ret}', expected "
                                f"{'ret ' + want if want else 'ret'} for {count} argument(s)")

    imports = [n.lower() for n in re.findall(r"DLL Name: (\S+)", headers)]
    for imported in imports:
        if imported not in SYSTEM_DLLS:
            problems.append(f"imports {imported}, which is not a system DLL")

    for p in problems:
        print("FAIL:", p)
    if problems:
        return 1
    print(f"ok: {len(expected)} exports, ordinals from 1, stack cleanup as declared; imports {sorted(set(imports))}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

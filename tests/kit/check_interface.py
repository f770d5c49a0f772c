#!/usr/bin/env python3
"""Checks every language binding against the interface in include/zamrel.h.

The header's prototypes are the interface: each function's name, result,
argument count and kinds (int, input text, output buffer), and the stdcall
convention; its ZAMREL_*_BUFSIZE constants give the output buffer sizes.
Each binding must declare the same functions with the same results and
arguments, in its own language's types for those kinds, with stdcall, and
the same buffer sizes. The header's function pointer types must match its
prototypes too.

Usage: check_interface.py [--root DIR]   (DIR holds include/ and bindings/)
"""
import ast
import re
import sys
from pathlib import Path

# Per language: the types that stand for int, an input text and an output
# buffer, and for a result.
TYPES = {
    "c": {"int": {"int"}, "text": {"const char *"}, "buffer": {"char *"}, "result": {"int": "int", "void": "void"}},
    "csharp": {"int": {"int"}, "text": {"string"}, "buffer": {"byte[]"}, "result": {"int": "int", "void": "void"}},
    "pascal": {"int": {"integer", "longint"}, "text": {"pansichar"}, "buffer": {"pansichar"},
               "result": {"integer": "int", "longint": "int", None: "void"}},
    "vb6": {"int": {"byval long"}, "text": {"byval string"}, "buffer": {"byval string"},
            "result": {"long": "int", None: "void"}},
    "python": {"int": {"c_int"}, "text": {"_TEXT"}, "buffer": {"_BUFFER"}, "result": {"c_int": "int", None: "void"}},
}
TYPES["node"] = TYPES["c"]


def squeeze(text):
    return " ".join(text.split())


def size_key(name):
    """CARDDATA_BUFSIZE, CardDataBufSize, ZAMREL_CARDDATA_BUFSIZE: one key."""
    return name.lower().replace("_", "").removeprefix("zamrel")


def constants(pattern, text):
    """Buffer sizes found by a pattern of (name, value), by size key."""
    return {size_key(name): int(value) for name, value in re.findall(pattern, text)}


def c_arguments(text):
    """Types of a C argument list such as "int value, const char *lockNo"."""
    text = squeeze(text)
    if text in ("", "void"):
        return []
    types = []
    for argument in text.split(","):
        argument = re.sub(r"\s*\*\s*", " *", argument.strip())
        named = re.fullmatch(r"(.+?[\s*])(\w+)", argument)  # the type, then the argument's name
        types.append(named.group(1).strip() if named and named.group(1).strip() != "const" else argument)
    return types


def header(path):
    text = path.read_text()
    functions = {}
    for result, name, arguments in re.findall(r"ZAMREL_API\s+(int|void)\s+ZAMREL_CALL\s+(\w+)\s*\(([^)]*)\)\s*;", text):
        kinds = []
        for c_type in c_arguments(arguments):
            kind = next((k for k in ("int", "text", "buffer") if c_type in TYPES["c"][k]), f"unknown type {c_type}")
            kinds.append(kind)
        functions[name] = (result, kinds)
    pointer_types = {name: ("stdcall", result, c_arguments(arguments)) for result, name, arguments in re.findall(
        r"typedef\s+(int|void)\s+\(ZAMREL_CALL\s+\*ZAMREL_PFN_(\w+)\)\s*\(([^)]*)\)\s*;", text)}
    return functions, pointer_types, constants(r"#define\s+(ZAMREL_\w+_BUFSIZE)\s+(\d+)", text)


# Each reader gives {name: (convention, result, [argument types])} and {size key: value}.

def read_csharp(path):
    text = path.read_text()
    functions = {}
    for attribute, result, name, arguments in re.findall(
            r"\[DllImport\(([^\]]*)\)\]\s*public static extern (\w+) (\w+)\(([^)]*)\);", text):
        convention = "stdcall" if "CallingConvention.StdCall" in attribute and "CharSet.Ansi" in attribute else attribute
        types = [squeeze(a).rsplit(" ", 1)[0] for a in arguments.split(",")] if arguments.strip() else []
        functions[name] = (convention, result, types)
    return functions, constants(r"public const int (\w+BufSize) = (\d+);", text)


def read_pascal(path):
    text = path.read_text()
    functions = {}
    for _, name, arguments, result, convention in re.findall(
            r"\b(function|procedure)\s+(\w+)\s*(?:\(([^)]*)\))?\s*(?::\s*(\w+))?\s*;\s*(\w+)\s*;\s*external", text, re.I):
        types = []
        for group in filter(None, (g.strip() for g in arguments.split(";"))):
            names, pascal_type = group.split(":")
            types += [pascal_type.strip().lower()] * len(names.split(","))
        functions[name] = (convention.lower(), result.lower() or None, types)
    return functions, constants(r"\b(ZAMREL_\w+_BUFSIZE)\s*=\s*(\d+)\s*;", text)


def read_vb6(path):
    text = path.read_text()
    functions = {}
    for cdecl, _, name, arguments, result in re.findall(
            r"Declare\s+(CDecl\s+)?(Function|Sub)\s+(\w+)\s+Lib\s+\"Zamrel\.dll\"\s*\(([^)]*)\)(?:\s+As\s+(\w+))?", text, re.I):
        types = []
        for argument in filter(None, (a.strip() for a in arguments.split(","))):
            m = re.fullmatch(r"(ByVal\s+|ByRef\s+)?\w+\s+As\s+(\w+)", argument, re.I)
            types.append(f"{(m.group(1) or 'ByRef').strip()} {m.group(2)}".lower() if m else argument)
        functions[name] = ("cdecl" if cdecl else "stdcall", result.lower() or None, types)
    return functions, constants(r"Const\s+(ZAMREL_\w+_BUFSIZE)\s+As\s+Long\s*=\s*(\d+)", text)


def read_python(path):
    text = path.read_text()
    tree = ast.parse(text)
    # WinDLL calls stdcall; CDLL would call cdecl.
    convention = "stdcall" if "ctypes.WinDLL(" in text and "CDLL" not in text else "not WinDLL"
    functions, sizes = {}, {}
    for node in tree.body:
        if not isinstance(node, ast.Assign) or not isinstance(node.targets[0], ast.Name):
            continue
        target = node.targets[0].id
        if target == "PROTOTYPES":
            for key, value in zip(node.value.keys, node.value.values):
                result, arguments = value.elts
                result = None if isinstance(result, ast.Constant) else result.id
                functions[key.value] = (convention, result, [ast.unparse(a) for a in arguments.elts])
        elif target.endswith("_BUFSIZE"):
            sizes[size_key(target)] = node.value.value
    return functions, sizes


def read_node(path):
    text = path.read_text()
    prototypes = re.search(r"const PROTOTYPES = \[(.*?)\];", text, re.S).group(1)
    functions = {}
    for prototype in re.findall(r"'([^']*)'", prototypes):
        m = re.fullmatch(r"(\w+)\s+(__\w+\s+)?(\w+)\((.*)\)", prototype.strip())
        convention = (m.group(2) or "no convention").strip().removeprefix("__")
        functions[m.group(3)] = (convention, m.group(1), c_arguments(m.group(4)))
    return functions, constants(r"const (\w+_BUFSIZE) = (\d+);", text)


BINDINGS = [
    ("C#", "csharp", "bindings/csharp/Zamrel.cs", read_csharp),
    ("Pascal", "pascal", "bindings/pascal/Zamrel.pas", read_pascal),
    ("VB6", "vb6", "bindings/vb6/Zamrel.bas", read_vb6),
    ("Python", "python", "bindings/python/zamrel.py", read_python),
    ("Node", "node", "bindings/node/zamrel.js", read_node),
]


def compare(language, declared, declared_sizes, functions, sizes):
    types = TYPES[language]
    problems = []
    for name in sorted(set(functions) - set(declared)):
        problems.append(f"{name}: missing")
    for name in sorted(set(declared) - set(functions)):
        problems.append(f"{name}: not a function of the library")
    for name in sorted(set(functions) & set(declared)):
        result, kinds = functions[name]
        convention, their_result, their_types = declared[name]
        if convention != "stdcall":
            problems.append(f"{name}: calling convention {convention!r}, not stdcall")
        if types["result"].get(their_result) != result:
            problems.append(f"{name}: result {their_result!r}, header {result}")
        if len(their_types) != len(kinds):
            problems.append(f"{name}: {len(their_types)} arguments, header {len(kinds)}")
            continue
        for i, (kind, their_type) in enumerate(zip(kinds, their_types), 1):
            if their_type not in types.get(kind, ()):
                problems.append(f"{name}: argument {i} is {their_type!r}, header has {kind} ({sorted(types[kind])})")
    for key, value in sorted(sizes.items()):
        if declared_sizes.get(key) != value:
            problems.append(f"buffer size {key}: {declared_sizes.get(key)}, header {value}")
    return problems


def main(argv):
    root = Path(argv[argv.index("--root") + 1]) if "--root" in argv else Path(__file__).resolve().parents[2]
    functions, pointer_types, sizes = header(root / "include/zamrel.h")
    failed = False
    # The header's own function pointer types, checked like a binding.
    for language, title, declared, declared_sizes in [("c", "zamrel.h function pointer types", pointer_types, sizes)] + [
            (language, title, *reader(root / path)) for title, language, path, reader in BINDINGS]:
        problems = compare(language, declared, declared_sizes, functions, sizes)
        if problems:
            failed = True
            print(f"FAIL {title}:")
            for problem in problems:
                print(f"  {problem}")
        else:
            print(f"ok   {title}: {len(declared)} functions, {len(declared_sizes)} buffer sizes as in zamrel.h")
    return 1 if failed or not functions else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Checks every language binding against the interface in include/zamrel.h.

The header's prototypes are the interface: each function's name, result,
argument count and kinds (int, input text, output buffer), and the stdcall
convention; its ZAMREL_*_BUFSIZE constants give the output buffer sizes, and
each function's notes name the size of its output buffer.

Two things are checked in each binding:
- its declarations: the same functions, each bound to the export of its own
  name, with the same results and arguments in the language's own types for
  those kinds (8-bit texts, never UTF-16), with stdcall, and the same buffer
  sizes;
- its wrappers: every call a wrapper makes of a library function (written
  `something.Function(...)`) passes as many arguments as the header has, no
  text argument given what another text argument of that call stands for (a
  check-out time where the lock number goes), and its output buffer made
  with that function's own size.
Declarations read off a running binding (--dump LANGUAGE=FILE: JSON written
by the C# reflection dump or the Python stand-in run) are checked as well.
The header's function pointer types must match its prototypes too.

Usage: check_interface.py [--root DIR] [--dump LANGUAGE=FILE ...]
       (DIR holds include/ and bindings/; LANGUAGE is python-loaded or
       csharp-loaded)
"""
import ast
import json
import re
import sys
from pathlib import Path

# Per language: the types that stand for int, an input text and an output
# buffer, and for a result.
TYPES = {
    "c": {"int": {"int"}, "text": {"const char *"}, "buffer": {"char *"}, "result": {"int": "int", "void": "void"}},
    # Texts through the binding's own marshaler, which writes code page 936 whatever the system's.
    "csharp": {"int": {"int"}, "text": {"string:CustomMarshaler(Cp936Marshaler)"}, "buffer": {"byte[]"},
               "result": {"int": "int", "void": "void"}},
    "pascal": {"int": {"integer", "longint"}, "text": {"pansichar"}, "buffer": {"pansichar"},
               "result": {"integer": "int", "longint": "int", None: "void"}},
    "vb6": {"int": {"byval long"}, "text": {"byval string"}, "buffer": {"byref byte"},
            "result": {"long": "int", None: "void"}},
    "python": {"int": {"c_int"}, "text": {"c_char_p"}, "buffer": {"POINTER(c_char)"},
               "result": {"c_int": "int", None: "void"}},
}
TYPES["node"] = TYPES["c"]
# Declarations read off the loaded bindings (--dump).
TYPES["csharp-loaded"] = {"int": {"int"}, "text": {"string:CustomMarshaler(Zamrel.Cp936Marshaler)"}, "buffer": {"byte[]"},
                          "result": {"int": "int", "void": "void"}}
TYPES["python-loaded"] = {"int": {"c_int"}, "text": {"c_char_p"}, "buffer": {"LP_c_char"},
                          "result": {"c_int": "int", None: "void"}}

# What a wrapper may call a text argument besides the header's own name.
TEXT_NAMES = {
    "eTime": {"checkout", "checkouttime"},
    "lockNo": {"locknumber"},
    "issueTime": {"now", "issued"},
    "cardHexStr": {"carddata", "cardtext"},
}


def squeeze(text):
    return " ".join(text.split())


def size_key(name):
    """CARDDATA_BUFSIZE, CardDataBufSize, ZAMREL_CARDDATA_BUFSIZE: one key."""
    return name.lower().replace("_", "").removeprefix("zamrel")


def constants(pattern, text):
    """Buffer sizes found by a pattern of (name, value), by size key."""
    return {size_key(name): int(value) for name, value in re.findall(pattern, text)}


def c_parameters(text):
    """(type, name) of a C argument list such as "int value, const char *lockNo"."""
    text = squeeze(text)
    if text in ("", "void"):
        return []
    parameters = []
    for argument in text.split(","):
        argument = re.sub(r"\s*\*\s*", " *", argument.strip())
        named = re.fullmatch(r"(.+?[\s*])(\w+)", argument)  # the type, then the argument's name
        if named and named.group(1).strip() != "const":
            parameters.append((named.group(1).strip(), named.group(2)))
        else:
            parameters.append((argument, ""))
    return parameters


def c_arguments(text):
    return [c_type for c_type, _ in c_parameters(text)]


class Function:
    """A function of the header: result, argument kinds and names, and the
    size constant of its output buffer (None when it has none)."""

    def __init__(self, result, parameters, buffer_size):
        self.result = result
        self.kinds = [next((k for k in ("int", "text", "buffer") if c_type in TYPES["c"][k]), f"unknown type {c_type}")
                      for c_type, _ in parameters]
        self.names = [name for _, name in parameters]
        self.buffer_size = buffer_size


def header(path):
    text = path.read_text()
    functions = {}
    previous_end = 0
    for match in re.finditer(r"ZAMREL_API\s+(int|void)\s+ZAMREL_CALL\s+(\w+)\s*\(([^)]*)\)\s*;", text):
        result, name, arguments = match.groups()
        # The notes above the prototype, back to the previous one, name its buffer's size.
        notes = text[previous_end:match.start()]
        previous_end = match.end()
        sizes = re.findall(r"out, (ZAMREL_\w+_BUFSIZE)", notes)
        functions[name] = Function(result, c_parameters(arguments), sizes[0] if sizes else None)
    pointer_types = {name: (name, "stdcall", result, c_arguments(arguments)) for result, name, arguments in re.findall(
        r"typedef\s+(int|void)\s+\(ZAMREL_CALL\s+\*ZAMREL_PFN_(\w+)\)\s*\(([^)]*)\)\s*;", text)}
    return functions, pointer_types, constants(r"#define\s+(ZAMREL_\w+_BUFSIZE)\s+(\d+)", text)


# Each reader gives {name: (entry, convention, result, [argument types])},
# entry being the export the declaration binds to, and {size key: value}.

def read_csharp(text):
    functions = {}
    for match in re.finditer(r"\[DllImport\(([^\]]*)\)\]\s*(?:public |internal |private )*static extern (\w+) (\w+)\(", text):
        attribute, result, name = match.groups()
        if re.match(r'\s*"(?!Zamrel)', attribute):
            continue  # a system DLL's function, such as user32's
        convention = "stdcall" if "CallingConvention.StdCall" in attribute else attribute
        if "CharSet.Unicode" in attribute or "CharSet.Auto" in attribute:
            convention = f"{convention} with UTF-16 texts ({attribute})"
        entry = re.search(r'EntryPoint\s*=\s*"(\w+)"', attribute)
        arguments, _ = call_arguments(text, match.end() - 1)
        functions[name] = (entry.group(1) if entry else name, convention, result, [csharp_type(a) for a in arguments])
    return functions, constants(r"public const int (\w+BufSize) = (\d+);", text)


def csharp_type(argument):
    """"[In] byte[] cardData" -> "byte[]"; a MarshalAs is kept: "string:LPWStr",
    "string:CustomMarshaler(Cp936Marshaler)"."""
    marshal = re.search(r"MarshalAs\(UnmanagedType\.(\w+)(?:.*MarshalTypeRef\s*=\s*typeof\((\w+)\))?", argument)
    argument = squeeze(re.sub(r"\[(?:In|Out|MarshalAs)\b(?:[^\[\]]|\[\])*\]", "", argument))
    c_type = argument.rsplit(" ", 1)[0]
    if not marshal:
        return c_type
    return f"{c_type}:{marshal.group(1)}" + (f"({marshal.group(2)})" if marshal.group(2) else "")


def read_pascal(text):
    functions = {}
    for _, name, arguments, result, convention, entry in re.findall(
            r"\b(function|procedure)\s+(\w+)\s*(?:\(([^)]*)\))?\s*(?::\s*(\w+))?\s*;\s*(\w+)\s*;\s*external\s+ZamrelDll"
            r"(?:\s+name\s+'(\w*)')?", text, re.I):
        types = []
        for group in filter(None, (g.strip() for g in arguments.split(";"))):
            names, pascal_type = group.split(":")
            types += [pascal_type.strip().lower()] * len(names.split(","))
        functions[name] = (entry or name, convention.lower(), result.lower() or None, types)
    return functions, constants(r"\b(ZAMREL_\w+_BUFSIZE)\s*=\s*(\d+)\s*;", text)


def read_vb6(text):
    """Each form of the declarations (VB6, and VBA7's PtrSafe one) separately."""
    forms = {}
    for ptrsafe, cdecl, _, name, alias, arguments, result in re.findall(
            r"Declare\s+(PtrSafe\s+)?(CDecl\s+)?(Function|Sub)\s+(\w+)\s+Lib\s+\"Zamrel\.dll\"\s*"
            r"(?:Alias\s+\"(\w+)\"\s*)?\(([^)]*)\)(?:\s+As\s+(\w+))?", text, re.I):
        types = []
        for argument in filter(None, (a.strip() for a in arguments.split(","))):
            m = re.fullmatch(r"(ByVal\s+|ByRef\s+)?\w+\s+As\s+(\w+)", argument, re.I)
            types.append(f"{(m.group(1) or 'ByRef').strip()} {m.group(2)}".lower() if m else argument)
        form = forms.setdefault("VBA7 PtrSafe" if ptrsafe else "VB6", {})
        form[name] = (alias or name, "cdecl" if cdecl else "stdcall", result.lower() or None, types)
    sizes = constants(r"Const\s+(ZAMREL_\w+_BUFSIZE)\s+As\s+Long\s*=\s*(\d+)", text)
    return [(title, functions, sizes) for title, functions in sorted(forms.items())] or [("VB6", {}, sizes)]


def read_python(text):
    tree = ast.parse(text)
    # WinDLL calls stdcall; CDLL would call cdecl.
    convention = "stdcall" if "ctypes.WinDLL(" in text and "CDLL(" not in text else "not WinDLL"
    aliases, functions, sizes = {}, {}, {}

    def resolve(node):
        name = ast.unparse(node).replace("ctypes.", "")
        return aliases.get(name, name)

    for node in tree.body:
        if not isinstance(node, ast.Assign) or not isinstance(node.targets[0], ast.Name):
            continue
        target = node.targets[0].id
        if target == "PROTOTYPES":
            for key, value in zip(node.value.keys, node.value.values):
                result, arguments = value.elts
                result = None if isinstance(result, ast.Constant) else resolve(result)
                functions[key.value] = (key.value, convention, result, [resolve(a) for a in arguments.elts])
        elif target.endswith("_BUFSIZE"):
            sizes[size_key(target)] = node.value.value
        elif isinstance(node.value, (ast.Name, ast.Call, ast.Attribute)):
            aliases[target] = resolve(node.value)  # _TEXT = c_char_p
    return functions, sizes


def read_node(text):
    prototypes = re.search(r"const PROTOTYPES = \[(.*?)\];", text, re.S).group(1)
    functions = {}
    for prototype in re.findall(r"'([^']*)'", prototypes):
        m = re.fullmatch(r"(\w+)\s+(__\w+\s+)?(\w+)\((.*)\)", prototype.strip())
        convention = (m.group(2) or "no convention").strip().removeprefix("__")
        functions[m.group(3)] = (m.group(3), convention, m.group(1), c_arguments(m.group(4)))
    return functions, constants(r"const (\w+_BUFSIZE) = (\d+);", text)


BINDINGS = [
    ("C#", "csharp", "bindings/csharp/Zamrel.cs", read_csharp),
    ("Pascal", "pascal", "bindings/pascal/Zamrel.pas", read_pascal),
    ("VB", "vb6", "bindings/vb6/Zamrel.bas", read_vb6),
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
        function = functions[name]
        entry, convention, their_result, their_types = declared[name]
        if entry != name:
            problems.append(f"{name}: bound to the export {entry!r}")
        if convention != "stdcall":
            problems.append(f"{name}: calling convention {convention!r}, not stdcall")
        if types["result"].get(their_result) != function.result:
            problems.append(f"{name}: result {their_result!r}, header {function.result}")
        if their_types is None:
            problems.append(f"{name}: argument types never set")
            continue
        if len(their_types) != len(function.kinds):
            problems.append(f"{name}: {len(their_types)} arguments, header {len(function.kinds)}")
            continue
        for i, (kind, their_type) in enumerate(zip(function.kinds, their_types), 1):
            if their_type not in types.get(kind, ()):
                problems.append(f"{name}: argument {i} is {their_type!r}, header has {kind} ({sorted(types[kind])})")
    for key, value in sorted(sizes.items()):
        if declared_sizes.get(key) != value:
            problems.append(f"buffer size {key}: {declared_sizes.get(key)}, header {value}")
    return problems


# ---- Wrappers -----------------------------------------------------------

def call_arguments(text, start):
    """The top-level arguments of the call whose "(" is at start, and its end."""
    depth, arguments, current = 0, [], ""
    for position in range(start, len(text)):
        character = text[position]
        if character in "([{":
            depth += 1
            if depth == 1:
                continue
        elif character in ")]}":
            depth -= 1
            if depth == 0:
                if current.strip() or arguments:
                    arguments.append(current.strip())
                return arguments, position
        elif character == "," and depth == 1:
            arguments.append(current.strip())
            current = ""
            continue
        current += character
    return arguments, len(text)


def words(expression):
    """The identifiers and quoted words of an expression, lower case and without "_"."""
    return {w.lower().replace("_", "") for w in re.findall(r"[A-Za-z_]\w*", expression)}


def text_names(parameter):
    return {parameter.lower()} | TEXT_NAMES.get(parameter, set())


def check_wrappers(text, functions):
    """The problems of the wrapper calls in a binding's source (see the top),
    and how many calls there are."""
    problems, calls = [], 0
    sizes_named = r"\b(\w*(?:BUFSIZE|BufSize))\b"
    for match in re.finditer(r"\.(\w+)\s*\(", text):
        name = match.group(1)
        if name not in functions:
            continue
        function = functions[name]
        calls += 1
        arguments, end = call_arguments(text, match.end() - 1)
        line = text.count("\n", 0, match.start()) + 1
        where = f"{name} called on line {line}"
        if len(arguments) != len(function.kinds):
            problems.append(f"{where}: {len(arguments)} arguments, header {len(function.kinds)}")
            continue
        texts = [(i, function.names[i]) for i, kind in enumerate(function.kinds) if kind == "text"]
        for i, parameter in texts:
            given = words(arguments[i])
            if re.fullmatch(r"\w+", arguments[i]):
                # A local variable: what it was set to, a few lines up, says what it is.
                recent = "\n".join(text[:match.start()].split("\n")[-15:])
                assigned = re.findall(rf"\b{arguments[i]}\s*=(?!=)\s*(.+)", recent)
                given |= words(assigned[-1]) if assigned else set()
            if given & text_names(parameter):
                continue
            for _, other in texts:
                if other != parameter and given & text_names(other):
                    problems.append(f"{where}: argument {i + 1} ({parameter}) is given {arguments[i]!r}, "
                                    f"which stands for {other}")
        if function.buffer_size:
            # The buffer's size is named in the statement that makes the call:
            # the nearest size constant before the call, back to the start of
            # the statement (or at most three lines up).
            before = text[:match.start()]
            statement = re.split(r"[;{}]\s*\n|\n\s*\n", before)[-1].split("\n")[-4:]
            named = re.findall(sizes_named, "\n".join(statement))
            if not named:
                problems.append(f"{where}: no buffer size named where its buffer is made")
            elif size_key(named[-1]) != size_key(function.buffer_size):
                problems.append(f"{where}: its buffer is {named[-1]}, header {function.buffer_size}")
    return problems, calls


# ---- Declarations read off a running binding ----------------------------

def read_dump(path):
    """{name: (entry, convention, result, [argument types] or None)} and sizes
    from a dump's JSON (tests/kit/python/dump_declarations.py writes it for
    Python, the C# tests for C#)."""
    data = json.loads(Path(path).read_text())
    functions = {name: (f["entry"], f["convention"], f["result"], f["args"]) for name, f in data["functions"].items()}
    return functions, {size_key(name): value for name, value in data["sizes"].items()}


def main(argv):
    root = Path(argv[argv.index("--root") + 1]) if "--root" in argv else Path(__file__).resolve().parents[2]
    dumps = [argv[i + 1].split("=", 1) for i, a in enumerate(argv) if a == "--dump"]
    functions, pointer_types, sizes = header(root / "include/zamrel.h")
    checks = [("c", "zamrel.h function pointer types", pointer_types, sizes, None)]
    for title, language, path, reader in BINDINGS:
        text = (root / path).read_text()
        read = reader(text)
        forms = read if isinstance(read, list) else [(title, *read)]
        checks += [(language, form_title, declared, declared_sizes, None) for form_title, declared, declared_sizes in forms]
        checks.append((language, f"{title} wrappers", None, None, text))
    for language, path in dumps:
        checks.append((language, f"{language} ({path})", *read_dump(path), None))
    failed = False
    for language, title, declared, declared_sizes, wrapper_text in checks:
        if wrapper_text is not None:
            problems, calls = check_wrappers(wrapper_text, functions)
            if not calls:
                continue  # declarations only
        else:
            problems = compare(language, declared, declared_sizes, functions, sizes)
        if problems:
            failed = True
            print(f"FAIL {title}:")
            for problem in problems:
                print(f"  {problem}")
        elif wrapper_text is not None:
            print(f"ok   {title}: {calls} calls of library functions as zamrel.h has them")
        else:
            print(f"ok   {title}: {len(declared)} functions, {len(declared_sizes)} buffer sizes as in zamrel.h")
    return 1 if failed or not functions else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

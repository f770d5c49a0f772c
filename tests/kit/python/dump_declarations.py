#!/usr/bin/env python3
"""Writes the Python binding's declarations as JSON, for the interface check.

The binding is loaded through its own load() with the stand-in library in
place of Zamrel.dll, and each declaration is read from the loaded function
object itself (its symbol, argtypes and restype), so that unset argtypes or
a UTF-16 text type show:

  {"functions": {"<name>": {"entry": "<symbol>",
                            "convention": "stdcall" | "cdecl",
                            "result": "<ctypes type name>" | null,
                            "args": ["<ctypes type name>", ...] | null}},
   "sizes": {"<NAME>_BUFSIZE": <int>}}

Type names are the ctypes classes' names: c_int, c_char_p, LP_c_char (for
POINTER(c_char)), c_wchar_p... "result" null is void; "args" null means
argtypes were never set. The functions are those the binding declares
(PROTOTYPES) and any other the loaded DLL object holds.

The convention is read from the loader: on Windows from each function's
flags; elsewhere (one calling convention) from the class the binding loaded
the library with: WinDLL (stdcall on Windows), CDLL or PyDLL (cdecl).

Usage: dump_declarations.py [--standin LIB] [--binding DIR] [--out FILE]
(defaults: $ZAMREL_STANDIN, bindings/python, standard output)
"""
from __future__ import annotations

import argparse
import ctypes
import json
import os
import sys
from pathlib import Path
from types import ModuleType
from typing import Dict, Optional

sys.path.insert(0, str(Path(__file__).resolve().parent))
import standin  # noqa: E402


def _type_name(ctype: Optional[type]) -> Optional[str]:
    return None if ctype is None else ctype.__name__


def _convention(dll: ctypes.CDLL, function) -> str:
    if os.name == "nt":
        return "cdecl" if function._flags_ & ctypes._FUNCFLAG_CDECL else "stdcall"
    loader = type(dll)
    if getattr(loader, "convention", None):
        return loader.convention
    return {"CDLL": "cdecl", "PyDLL": "cdecl"}.get(loader.__name__, f"unknown loader {loader.__name__}")


def declarations(zamrel: ModuleType, dll: ctypes.CDLL) -> Dict[str, object]:
    names = list(getattr(zamrel, "PROTOTYPES", {}))
    names += [n for n, v in vars(dll).items() if isinstance(v, ctypes._CFuncPtr) and n not in names]
    functions = {}
    for name in names:
        function = getattr(dll, name)
        functions[name] = {
            "entry": function.__name__,
            "convention": _convention(dll, function),
            "result": _type_name(function.restype),
            "args": None if function.argtypes is None else [_type_name(t) for t in function.argtypes],
        }
    sizes = {n: v for n, v in vars(zamrel).items() if n.endswith("_BUFSIZE") and isinstance(v, int)}
    return {"functions": functions, "sizes": sizes}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--standin", help="the built stand-in library (default: $ZAMREL_STANDIN)")
    parser.add_argument("--binding", type=Path, help="the binding's folder (default: bindings/python)")
    parser.add_argument("--out", help="the JSON file (default: standard output)")
    options = parser.parse_args()
    if options.standin:
        os.environ["ZAMREL_STANDIN"] = options.standin
    zamrel = standin.import_binding(options.binding)
    text = json.dumps(declarations(zamrel, zamrel.load(standin.standin_path())), indent=2)
    if options.out:
        Path(options.out).write_text(text + "\n")
    else:
        print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

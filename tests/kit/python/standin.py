"""What the Python binding's tests share: the binding itself, loaded as on
Windows but with the stand-in library (tests/kit/standin) in place of
Zamrel.dll; the interface as include/zamrel.h gives it; the stand-in's log
and answers; a recorder around the binding's function objects.

The stand-in library's path comes from ZAMREL_STANDIN; the binding's folder
from ZAMREL_BINDING (default: bindings/python), so that a changed copy of
the binding can be tested.
"""
from __future__ import annotations

import ctypes
import importlib.util
import os
import re
import threading
from pathlib import Path
from types import ModuleType
from typing import Dict, List, NamedTuple, Optional, Tuple

ROOT = Path(__file__).resolve().parents[3]
HEADER = ROOT / "include" / "zamrel.h"


def binding_dir() -> Path:
    return Path(os.environ.get("ZAMREL_BINDING") or ROOT / "bindings" / "python")


def standin_path() -> str:
    path = os.environ.get("ZAMREL_STANDIN")
    if not path or not os.path.isfile(path):
        raise SystemExit("ZAMREL_STANDIN must name the built stand-in library (see tests/kit/run_python_tests.sh)")
    return os.path.abspath(path)


# ---- ctypes.WinDLL where there is none -------------------------------------

class StandInWinDLL(ctypes.CDLL):
    """ctypes.WinDLL for Linux, which has one calling convention: loads like
    CDLL. Its name and convention tell which loader the binding chose."""
    convention = "stdcall"


def provide_windll() -> None:
    """Gives ctypes a WinDLL (and windll) where it has none, so that the
    binding runs its own loading code unchanged."""
    if not hasattr(ctypes, "WinDLL"):
        ctypes.WinDLL = StandInWinDLL
        ctypes.windll = ctypes.LibraryLoader(StandInWinDLL)


def import_binding(directory: Optional[Path] = None) -> ModuleType:
    provide_windll()
    path = (directory or binding_dir()) / "zamrel.py"
    spec = importlib.util.spec_from_file_location("zamrel", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# ---- The interface, from the header ----------------------------------------

class Function(NamedTuple):
    result: str  # "int" or "void"
    kinds: List[str]  # per argument: "int", "text" (const char *) or "buffer" (char *)
    buffer_size: Optional[int]  # the header's size for its output buffer


def _kind(argument: str) -> str:
    argument = " ".join(argument.replace("*", " * ").split())
    if argument.startswith("int "):
        return "int"
    if argument.startswith("const char * "):
        return "text"
    if argument.startswith("char * "):
        return "buffer"
    raise ValueError(f"unknown argument type in zamrel.h: {argument}")


def header_sizes() -> Dict[str, int]:
    """ZAMREL_CARDDATA_BUFSIZE and the others, by name."""
    text = HEADER.read_text()
    return {name: int(value) for name, value in re.findall(r"#define\s+(ZAMREL_\w+_BUFSIZE)\s+(\d+)", text)}


def header_functions() -> Dict[str, Function]:
    """The 21 functions. A function's buffer size is the one size its own
    comment names."""
    text = HEADER.read_text()
    text = text[:text.index("Function pointer types")]
    sizes = header_sizes()
    functions, start = {}, 0
    for m in re.finditer(r"ZAMREL_API\s+(int|void)\s+ZAMREL_CALL\s+(\w+)\s*\(([^)]*)\)\s*;", text):
        arguments = " ".join(m.group(3).split())
        kinds = [] if arguments in ("", "void") else [_kind(a.strip()) for a in arguments.split(",")]
        size = None
        if "buffer" in kinds:
            named = set(re.findall(r"ZAMREL_\w+_BUFSIZE", text[start:m.start()]))
            if len(named) != 1:
                raise ValueError(f"zamrel.h: {m.group(2)}'s comment names {sorted(named)}, not one buffer size")
            size = sizes[named.pop()]
        functions[m.group(2)] = Function(m.group(1), kinds, size)
        start = m.end()
    if len(functions) != 21:
        raise ValueError(f"zamrel.h: {len(functions)} functions found, not 21")
    return functions


# ---- The stand-in's log and answers ----------------------------------------

class Call(NamedTuple):
    name: str
    args: List[object]  # int, bytes (a text), None (a null pointer) or "buf"


class StandIn:
    """The stand-in library's own controls. The binding loads the same
    library file, so both see the same log and answers."""

    def __init__(self, path: str) -> None:
        self.lib = lib = ctypes.CDLL(path)
        lib.StandIn_Log.restype = ctypes.c_char_p
        lib.StandIn_Log.argtypes = []
        lib.StandIn_Reset.restype = None
        lib.StandIn_Reset.argtypes = []
        lib.StandIn_Answer.restype = ctypes.c_int
        lib.StandIn_Answer.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p]
        lib.StandIn_Delay.restype = None
        lib.StandIn_Delay.argtypes = [ctypes.c_int]

    def reset(self) -> None:
        self.lib.StandIn_Reset()

    def delay(self, ms: int) -> None:
        self.lib.StandIn_Delay(ms)

    def answer(self, name: str, result: int, text: bytes = b"") -> None:
        if self.lib.StandIn_Answer(name.encode(), result, text) != 0:
            raise ValueError(f"the stand-in has no answer for {name}")

    def log(self) -> List[Call]:
        calls = []
        for line in self.lib.StandIn_Log().decode("ascii").splitlines():
            name, *fields = line.split(" ")
            calls.append(Call(name, [_field(f) for f in fields]))
        return calls


def _field(field: str) -> object:
    if field.startswith("t:"):
        return bytes.fromhex(field[2:])
    if field == "null":
        return None
    if field == "buf":
        return field
    return int(field)


# ---- Recording the binding's calls -----------------------------------------

class Recorded(NamedTuple):
    name: str
    thread: str  # its name
    thread_id: int
    args: Tuple[object, ...]  # as the binding passed them


class BufferSizeError(AssertionError):
    pass


class Recorder:
    """Puts a proxy in place of each of the DLL object's 21 functions (the
    binding's wrappers look them up there at each call). The proxy records
    the real argument objects, and refuses, before the library is called,
    an output buffer that is not a ctypes char array of exactly the header's
    size: a smaller one would be overrun."""

    def __init__(self, dll: ctypes.CDLL, functions: Dict[str, Function]) -> None:
        self.calls: List[Recorded] = []
        for name, function in functions.items():
            setattr(dll, name, self._proxy(name, function, getattr(dll, name)))

    def _proxy(self, name: str, function: Function, real):
        def call(*args):
            self.calls.append(Recorded(name, threading.current_thread().name, threading.get_ident(), args))
            for kind, arg in zip(function.kinds, args):
                if kind != "buffer":
                    continue
                if not isinstance(arg, ctypes.Array) or arg._type_ is not ctypes.c_char:
                    raise BufferSizeError(f"{name}: output buffer {arg!r} is not a ctypes char array")
                if ctypes.sizeof(arg) != function.buffer_size:
                    raise BufferSizeError(f"{name}: output buffer of {ctypes.sizeof(arg)} bytes, "
                                          f"the header's size is {function.buffer_size}")
            return real(*args)
        call.real = real
        return call

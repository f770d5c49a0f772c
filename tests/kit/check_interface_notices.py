#!/usr/bin/env python3
"""The interface check must notice a binding that differs from zamrel.h.

Each case changes one thing in a copy of include/ and bindings/ and expects
check_interface.py to fail naming it. The cases marked "loaded" are checked
as the binding loads: the copy's Python binding loaded with the stand-in
library (built by tests/kit/run_python_tests.sh), the copy's C# binding
compiled with mcs and read by reflection under Mono (the same dump the C#
tests make under .NET), and their declarations dumped.

Usage: check_interface_notices.py [BUILD]   (BUILD/kit/standin holds the stand-in)
"""
import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import check_interface  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]

# file, text, replacement, words the failure names[, "loaded"]
CASES = [
    ("bindings/csharp/Zamrel.cs", "int reserved1, int reserved2,", "int reserved1, short reserved2,", "GuestCard: argument 6"),
    ("bindings/csharp/Zamrel.cs", "CardDataBufSize = 129", "CardDataBufSize = 128", "carddatabufsize"),
    ("bindings/pascal/Zamrel.pas", "cardData: PAnsiChar): Integer; stdcall; external ZamrelDll name 'ReadCard'",
     "cardData: PAnsiChar): Integer; cdecl; external ZamrelDll name 'ReadCard'", "ReadCard: calling convention"),
    ("bindings/pascal/Zamrel.pas", "external ZamrelDll name 'GetGuestETimeByCardDataStr'",
     "external ZamrelDll name 'GetGuestLockNoByCardDataStr'", "GetGuestETimeByCardDataStr: bound to the export"),
    ("bindings/vb6/Zamrel.bas", 'Declare Function Buzzer Lib "Zamrel.dll" (ByVal value As Long, ByVal beep As Long)',
     'Declare Function Buzzer Lib "Zamrel.dll" (ByVal value As Long, ByVal beep As Integer)', "Buzzer: argument 2"),
    ("bindings/vb6/Zamrel.bas", 'Declare PtrSafe Function ReadCardID_T5557 Lib "Zamrel.dll" (ByVal value As Long, ByRef cardId As Byte)',
     'Declare PtrSafe Function ReadCardID_T5557 Lib "Zamrel.dll" (ByVal value As Long, ByVal cardId As String)',
     "ReadCardID_T5557: argument 2"),
    ("bindings/python/zamrel.py", '"CardErase": (c_int, [c_int, c_int, _BUFFER])', '"CardErase": (c_int, [c_int, _BUFFER])',
     "CardErase: 2 arguments"),
    ("bindings/python/zamrel.py", "ctypes.WinDLL(path)", "ctypes.CDLL(path)", "calling convention"),
    ("bindings/node/zamrel.js", "'int __stdcall ReadCardID_T5557(", "'int ReadCardID_T5557(", "ReadCardID_T5557: calling convention"),
    ("bindings/node/zamrel.js", "const char *eTime, const char *lockNo, char *cardData)",
     "const char *eTime, char *lockNo, char *cardData)", "GuestCard: argument 9"),
    ("include/zamrel.h", "(ZAMREL_CALL *ZAMREL_PFN_Buzzer)(int value, int beep)", "(ZAMREL_CALL *ZAMREL_PFN_Buzzer)(int value)",
     "Buzzer: 1 arguments"),
    # Texts sent as UTF-16, argument types never set, a wrapper's arguments
    # in each other's places, a wrapper's buffer of another function's size.
    ("bindings/python/zamrel.py", "_TEXT = c_char_p", "_TEXT = ctypes.c_wchar_p", "GuestCard: argument 8 is 'c_wchar_p'"),
    ("bindings/python/zamrel.py", "_TEXT = c_char_p", "_TEXT = ctypes.c_wchar_p", "GuestCard: argument 8 is 'c_wchar_p'",
     "loaded"),
    ("bindings/python/zamrel.py", "        function.argtypes = argtypes\n", "", "ReadCard: argument types never set",
     "loaded"),
    ("bindings/python/zamrel.py", "_now(), until, lock, b", "_now(), lock, until, b", "argument 8 (eTime) is given 'lock'"),
    ("bindings/python/zamrel.py", "_call(CARDTYPE_BUFSIZE, lambda b: dll.GetCardTypeByCardDataStr",
     "_call(CARDID_BUFSIZE, lambda b: dll.GetCardTypeByCardDataStr", "its buffer is CARDID_BUFSIZE"),
    ("bindings/node/zamrel.js", "cardTime(new Date())), checkOut, lockNo, b)", "cardTime(new Date())), lockNo, checkOut, b)",
     "argument 8 (eTime) is given 'lockNo'"),
    ("bindings/node/zamrel.js", "withBuffer(CARDTYPE_BUFSIZE, (b) => f.GetCardTypeByCardDataStr",
     "withBuffer(CARDID_BUFSIZE, (b) => f.GetCardTypeByCardDataStr", "its buffer is CARDID_BUFSIZE"),
    ("bindings/csharp/Zamrel.cs", "ExactSpelling = true)]\n        public static extern int ReadCard(",
     "ExactSpelling = true, EntryPoint = \"CardErase\")]\n        public static extern int ReadCard(",
     "ReadCard: bound to the export 'CardErase'"),
    ("bindings/csharp/Zamrel.cs", "ExactSpelling = true)]\n        public static extern int ReadCard(",
     "ExactSpelling = true, EntryPoint = \"CardErase\")]\n        public static extern int ReadCard(",
     "ReadCard: bound to the export 'CardErase'", "loaded"),
    ("bindings/csharp/Zamrel.cs", "[MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string eTime",
     "[MarshalAs(UnmanagedType.LPWStr)] string eTime",
     "GuestCard: argument 8 is 'string:LPWStr'", "loaded"),
    ("bindings/csharp/Zamrel.cs", "0, 0, now, checkOut, lockNo, b)", "0, 0, now, lockNo, checkOut, b)",
     "argument 8 (eTime) is given 'lockNo'"),
    ("bindings/csharp/Zamrel.cs", "Call(ZamrelNative.CardTypeBufSize, b => ZamrelNative.GetCardTypeByCardDataStr",
     "Call(ZamrelNative.CardIdBufSize, b => ZamrelNative.GetCardTypeByCardDataStr", "its buffer is CardIdBufSize"),
]


def loaded_declarations(path, copy, standin):
    """--dump arguments for the copy's binding as it loads."""
    if path.endswith(".cs"):
        return loaded_csharp(copy)
    dump = Path(copy) / "python_declarations.json"
    subprocess.run([sys.executable, str(ROOT / "tests/kit/python/dump_declarations.py"), "--standin", str(standin),
                    "--binding", str(Path(copy) / "bindings/python"), "--out", str(dump)],
                   check=True, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    return ["--dump", f"python-loaded={dump}"]


def loaded_csharp(copy):
    folder = Path(copy)
    for command in (["mcs", "-target:library", f"-out:{folder / 'binding.dll'}", str(folder / "bindings/csharp/Zamrel.cs")],
                    ["mcs", f"-out:{folder / 'dump.exe'}", str(ROOT / "tests/kit/csharp/InterfaceDump.cs")],
                    ["mono", str(folder / "dump.exe"), str(folder / "binding.dll"), str(folder / "csharp.json")]):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return ["--dump", f"csharp-loaded={folder / 'csharp.json'}"]


def main(argv):
    build = Path(argv[1]) if len(argv) > 1 else ROOT / "build"
    standin = build / "kit/standin/libzamrel_standin.so"
    if not standin.is_file():
        print(f"FAIL  no stand-in library at {standin}: run tests/kit/run_python_tests.sh first")
        return 1
    failures = 0
    for path, text, replacement, expected, *how in CASES:
        with tempfile.TemporaryDirectory() as copy:
            for folder in ("include", "bindings"):
                shutil.copytree(ROOT / folder, Path(copy) / folder, ignore=shutil.ignore_patterns("node_modules"))
            target = Path(copy) / path
            source = target.read_text()
            assert source.count(text) == 1, f"{path}: the case's text must occur once: {text}"
            target.write_text(source.replace(text, replacement))
            output = io.StringIO()
            dumps = loaded_declarations(path, copy, standin) if how == ["loaded"] else []
            with contextlib.redirect_stdout(output):
                status = check_interface.main(["check_interface.py", "--root", copy, *dumps])
            noticed = status != 0 and expected in output.getvalue()
            print(f"{'ok  ' if noticed else 'FAIL'}  {path}{' (as loaded)' if dumps else ''}: {text!r} -> {replacement!r}")
            if not noticed:
                failures += 1
                print(output.getvalue())
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""Imports the package zamrel from a folder pip installed it into, where the
stand-in library has taken the place of the package's Zamrel.dll, and calls
through the binding with its default path; prints what it saw as JSON.
Run by test_wheels.py, from a folder of its own.
Usage: use_installed_wheel.py TARGET VERSION_TEXT

VERSION_TEXT is set as the library's version answer through the package's
own library file, after the binding has loaded it: the binding reports it
only when its calls go to that file.
"""
import ctypes
import json
import os
import sys

import standin  # beside this file


def mapped_files():
    """The files this process has mapped (Linux), loaded libraries among them."""
    with open("/proc/self/maps") as maps:
        return {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}


def main(target, version_text):
    target = os.path.abspath(target)
    sys.path.insert(0, target)
    standin.provide_windll()
    import zamrel

    package_dll = os.path.join(target, "zamrel", "Zamrel.dll")
    seen = {"module": zamrel.__file__}
    with zamrel.Link() as link:
        seen["dll"] = link.dll._name
        mapped = mapped_files()
        seen["package_dll_mapped"] = os.path.realpath(package_dll) in mapped
        seen["standin_mapped"] = os.path.realpath(os.environ["ZAMREL_STANDIN"]) in mapped

        controls = ctypes.CDLL(package_dll)  # the same loaded library as the binding's
        controls.StandIn_Answer.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p]
        if controls.StandIn_Answer(b"GetDLLVersion", zamrel.OK, version_text.encode()) != 0:
            raise SystemExit("the stand-in refused the version answer")

        seen["version"] = list(zamrel.version(link.dll))
        seen["open"] = link.open().result(timeout=30)
        seen["read_card"] = list(link.read_card().result(timeout=30))
    print(json.dumps(seen))


if __name__ == "__main__":
    main(*sys.argv[1:])

"""The Python wheels (scripts/pack-python.sh), as pip installs them.

Run by tests/kit/run_wheel_tests.sh, which sets ZAMREL_WHEELS (the folder
with the wheels) and ZAMREL_STANDIN (the stand-in library). Each wheel must
hold the binding, py.typed and the Zamrel.dll of its own width, be a binary
wheel of its platform (platlib, its platform's tags), pass `twine check
--strict` (Debian's twine: the long description renders), install with pip
for its platform only, and, installed, load the DLL beside it: the stand-in
library takes that DLL's place (Linux cannot load a Windows DLL) and the
binding, with its default path, must call into it.
"""
from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

import standin

HERE = Path(__file__).resolve().parent
BINDING = standin.ROOT / "bindings" / "python" / "zamrel.py"
WHEELS = Path(os.environ.get("ZAMREL_WHEELS") or "")
STANDIN_PATH = standin.standin_path()
VERSION = re.search(r'#define ZAMREL_VERSION_STRING "([^"]+)"', standin.HEADER.read_text()).group(1)
CARD = "551501020A2512161200000000000000000000000000"


class Platform:
    def __init__(self, tag: str, machine: int, arch: str) -> None:
        self.tag, self.machine, self.arch = tag, machine, arch
        self.wheel = f"zamrel-{VERSION}-py3-none-{tag}.whl"


# The PE header's machine field of the DLL each wheel must hold.
PLATFORMS = [Platform("win_amd64", 0x8664, "x64"), Platform("win32", 0x014C, "x86")]


def pe_machine(data: bytes) -> int:
    """The machine field of a PE file's header."""
    if data[:2] != b"MZ":
        raise AssertionError("not a PE file: no MZ")
    offset = int.from_bytes(data[0x3C:0x40], "little")
    if data[offset:offset + 4] != b"PE\0\0":
        raise AssertionError("not a PE file: no PE header")
    return int.from_bytes(data[offset + 4:offset + 6], "little")


def pip_install(target: Path, platform: str) -> subprocess.CompletedProcess:
    """pip install of zamrel from the wheel folder only, as for a Windows
    machine of the given platform; the machine's own pip settings left out."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("PIP_")}
    env["PIP_CONFIG_FILE"] = os.devnull
    return subprocess.run(
        [sys.executable, "-m", "pip", "install", "--disable-pip-version-check", "--no-input",
         "--target", str(target), "--platform", platform, "--only-binary=:all:", "--no-deps",
         "--no-index", "--find-links", str(WHEELS), "zamrel"],
        env=env, capture_output=True, text=True, timeout=300)


def twine_check(*wheels: Path) -> subprocess.CompletedProcess:
    """Debian's twine (set-up's kit part), as a publisher checks a package
    before uploading it; warnings fail too. No colours in its output."""
    if not shutil.which("twine"):
        raise AssertionError("no twine: run make setup-kit")
    env = dict(os.environ, NO_COLOR="1", TERM="dumb")
    return subprocess.run(["twine", "check", "--strict", *map(str, wheels)],
                          env=env, capture_output=True, text=True, timeout=300)


class WheelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not WHEELS.is_dir():
            raise SystemExit("ZAMREL_WHEELS must name the folder with the wheels (see tests/kit/run_wheel_tests.sh)")

    def temp_dir(self) -> Path:
        path = Path(tempfile.mkdtemp(prefix="zamrel-wheel-"))
        self.addCleanup(shutil.rmtree, path)
        return path

    def test_one_wheel_per_platform_named_for_the_kit_version(self):
        self.assertEqual(sorted(p.name for p in WHEELS.glob("zamrel-*.whl")),
                         sorted(p.wheel for p in PLATFORMS))

    def test_each_wheel_holds_the_binding_and_the_dll_of_its_width(self):
        for platform in PLATFORMS:
            with self.subTest(platform.tag), zipfile.ZipFile(WHEELS / platform.wheel) as wheel:
                info = f"zamrel-{VERSION}.dist-info"
                self.assertEqual(sorted(wheel.namelist()), sorted([
                    "zamrel/__init__.py", "zamrel/Zamrel.dll", "zamrel/py.typed",
                    f"{info}/METADATA", f"{info}/WHEEL", f"{info}/top_level.txt", f"{info}/RECORD"]))
                self.assertEqual(wheel.read("zamrel/__init__.py"), BINDING.read_bytes())
                self.assertEqual(pe_machine(wheel.read("zamrel/Zamrel.dll")), platform.machine,
                                 f"{platform.wheel} holds a Zamrel.dll of another width")

                wheel_file = wheel.read(f"{info}/WHEEL").decode()
                tags = re.findall(r"^Tag: (.+)$", wheel_file, re.M)
                self.assertEqual(tags, [f"py3-none-{platform.tag}"])
                # A DLL inside: a binary wheel, installed into platlib.
                self.assertEqual(re.findall(r"^Root-Is-Purelib: (.+)$", wheel_file, re.M), ["false"])
                metadata = wheel.read(f"{info}/METADATA").decode()
                self.assertIn("\nName: zamrel\n", metadata)
                self.assertIn(f"\nVersion: {VERSION}\n", metadata)
                self.assertIn("\nRequires-Python: >=3.8\n", metadata)
                self.assertIn("\nDescription-Content-Type: text/markdown\n", metadata)

    def test_twine_check_passes_each_wheel_and_notices_one_without_a_description(self):
        wheels = [WHEELS / p.wheel for p in PLATFORMS]
        done = twine_check(*wheels)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.count("PASSED"), len(wheels), done.stdout)
        # The same wheel with its METADATA's description cut off (the long
        # description and its content type) must fail.
        bare = self.temp_dir() / PLATFORMS[0].wheel
        info = f"zamrel-{VERSION}.dist-info/METADATA"
        with zipfile.ZipFile(wheels[0]) as source, zipfile.ZipFile(bare, "w") as target:
            for entry in source.infolist():
                data = source.read(entry)
                if entry.filename == info:
                    headers = data.decode().split("\n\n", 1)[0] + "\n"
                    data = "".join(line for line in headers.splitlines(True)
                                   if not line.startswith("Description-Content-Type:")).encode()
                target.writestr(entry, data)
        done = twine_check(bare)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertIn("FAILED", done.stdout)

    def test_pip_installs_each_wheel_and_its_binding_loads_the_dll_inside(self):
        for platform in PLATFORMS:
            with self.subTest(platform.tag):
                target = self.temp_dir() / "site-packages"
                done = pip_install(target, platform.tag)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertIn(platform.wheel, done.stdout)
                self.assertTrue((target / f"zamrel-{VERSION}.dist-info").is_dir())
                self.assertTrue((target / "zamrel" / "py.typed").is_file(), "no py.typed: type checkers ignore the hints")
                package_dll = target / "zamrel" / "Zamrel.dll"
                self.assertEqual(pe_machine(package_dll.read_bytes()), platform.machine)

                # The stand-in in the DLL's place; the binding imported from a
                # folder of its own, with the current folder elsewhere.
                shutil.copyfile(STANDIN_PATH, package_dll)
                mark = f"wheel-{platform.tag}"
                env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
                run = subprocess.run([sys.executable, str(HERE / "use_installed_wheel.py"), str(target), mark],
                                     cwd=self.temp_dir(), env=env, capture_output=True, text=True, timeout=120)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                seen = json.loads(run.stdout)
                self.assertEqual(seen["module"], str(target / "zamrel" / "__init__.py"))
                self.assertEqual(seen["dll"], str(package_dll))
                self.assertTrue(seen["package_dll_mapped"], "the package's Zamrel.dll is not loaded")
                self.assertFalse(seen["standin_mapped"], "the stand-in was loaded from its own path")
                self.assertEqual(seen["version"], [0, mark])
                self.assertEqual(seen["open"], 0)
                self.assertEqual(seen["read_card"], [0, CARD])

    def test_pip_finds_no_wheel_for_another_platform(self):
        for platform in ["linux_x86_64", "win_arm64", "macosx_11_0_x86_64"]:
            with self.subTest(platform):
                target = self.temp_dir() / "site-packages"
                done = pip_install(target, platform)
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn("No matching distribution found for zamrel", done.stderr)
                self.assertFalse((target / "zamrel").exists())


if __name__ == "__main__":
    unittest.main()

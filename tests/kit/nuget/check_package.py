#!/usr/bin/env python3
"""Reads the NuGet package as a consumer's tools would and checks what they
rely on: exactly the expected files; each runtimes/<rid>/native/Zamrel.dll a
PE image of that width (win-x86: machine 0x14c, win-x64: 0x8664) and the very
DLL of the build; the binding a managed assembly that runs in a process of
either width (IL only, not 32-bit required); the nuspec's id, version (the
header's), licence, description and dependency groups; the package's
relationships pointing at parts that exist.
Usage: check_package.py PACKAGE VERSION BUILD"""
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

NATIVE = {"win-x86": (0x14C, "x86"), "win-x64": (0x8664, "x64")}
BINDING = "lib/netstandard2.0/ZamrelBinding.dll"
CLI_ILONLY, CLI_32BITREQUIRED = 0x1, 0x2


def pe_headers(image):
    """(machine, optional header offset, section table offset, number of sections)."""
    if image[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", image, pe + 4)
    optional = pe + 24
    return machine, optional, optional + optional_size, sections


def cli_flags(image):
    """The CLI header's flags of a managed image, or None for a native one."""
    _, optional, table, sections = pe_headers(image)
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rva, size = struct.unpack_from("<II", image, directories + 14 * 8)
    if not rva or not size:
        return None
    for index in range(sections):
        _, virtual_size, address, raw_size, raw_offset = struct.unpack_from("<8sIIII", image, table + 40 * index)
        if address <= rva < address + max(virtual_size, raw_size):
            return struct.unpack_from("<I", image, raw_offset + rva - address + 16)[0]
    raise ValueError("the CLI header lies in no section")


def main(package_path, version, build):
    problems = []
    check = lambda ok, text: (print(("ok   " if ok else "FAIL ") + text), ok or problems.append(text))
    package = zipfile.ZipFile(package_path)
    names = sorted(package.namelist())
    print("files in " + Path(package_path).name + ":\n  " + "\n  ".join(names))

    expected = {"Zamrel.nuspec", "LICENSE.txt", "[Content_Types].xml", "_rels/.rels", BINDING,
                "runtimes/win-x86/native/Zamrel.dll", "runtimes/win-x64/native/Zamrel.dll"}
    properties = [n for n in names if n.startswith("package/services/metadata/core-properties/")
                  and n.endswith(".psmdcp")]
    check(len(properties) == 1 and set(names) == expected | set(properties),
          "the package holds the binding, both DLLs, the licence and NuGet's own parts, nothing else")

    for rid, (machine, arch) in NATIVE.items():
        name = f"runtimes/{rid}/native/Zamrel.dll"
        if name not in names:
            continue
        image = package.read(name)
        found = pe_headers(image)[0]
        check(found == machine, f"{name}: PE machine {found:#x} (expected {machine:#x})")
        check(cli_flags(image) is None, f"{name}: a native DLL (no CLI header)")
        built = Path(build, arch, "bin", "Zamrel.dll").read_bytes()
        check(image == built, f"{name}: the same bytes as {arch}/bin/Zamrel.dll of the build")

    if BINDING in names:
        flags = cli_flags(package.read(BINDING))
        check(flags is not None and flags & CLI_ILONLY and not flags & CLI_32BITREQUIRED,
              f"{BINDING}: managed, IL only, not 32-bit required (CLI flags {flags!r}): runs at either width")

    nuspec = ET.fromstring(package.read("Zamrel.nuspec"))
    ns = {"n": nuspec.tag[1:].split("}")[0]} if nuspec.tag.startswith("{") else {"n": ""}
    meta = lambda tag: (nuspec.findtext(f"n:metadata/n:{tag}", namespaces=ns) or "").strip()
    check(meta("id") == "Zamrel", f"nuspec id {meta('id')!r}")
    check(meta("version") == version, f"nuspec version {meta('version')!r} (zamrel.h: {version!r})")
    licence = nuspec.find("n:metadata/n:license", ns)
    check(licence is not None and licence.get("type") == "file" and licence.text in names,
          "nuspec licence: a file inside the package"
          + (f" ({licence.text})" if licence is not None else ""))
    check(len(meta("description")) >= 40 and "Zamrel.dll" in meta("description"), "nuspec description")
    groups = nuspec.findall("n:metadata/n:dependencies/n:group", ns)
    frameworks = sorted(g.get("targetFramework") for g in groups)
    check(frameworks == [".NETFramework4.6.1", ".NETStandard2.0"],
          f"nuspec dependency groups {frameworks}")
    check(all(len(g) == 0 for g in groups), "no package dependencies: the binding needs the platform only")

    relationships = ET.fromstring(package.read("_rels/.rels"))
    targets = sorted(r.get("Target").lstrip("/") for r in relationships)
    check(targets == sorted(["Zamrel.nuspec"] + properties), f"_rels/.rels names the nuspec and {properties}")

    print("nuget package: " + ("all checks passed" if not problems else f"{len(problems)} FAILED"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

#!/usr/bin/env python3
"""Reads the NuGet package as a consumer's tools would and checks what they
rely on: exactly the expected files; each runtimes/<rid>/native/Zamrel.dll a
PE image of that width (win-x86: machine 0x14c, win-x64: 0x8664) and the very
DLL of the build; the binding a managed assembly that runs in a process of
either width (IL only, not 32-bit required); its documentation file beside it
(IntelliSense) documenting every public type and member that PUBLIC_MEMBERS
lists (DocIds.cs, from the packed binding): a summary, each parameter, the
result; build/Zamrel.targets the one of bindings/csharp; the nuspec's id,
version (the header's), licence, readme, description and dependency groups;
the package's relationships pointing at parts that exist.
Usage: check_package.py PACKAGE VERSION BUILD PUBLIC_MEMBERS"""
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
NATIVE = {"win-x86": (0x14C, "x86"), "win-x64": (0x8664, "x64")}
BINDING = "lib/netstandard2.0/ZamrelBinding.dll"
DOCUMENTATION = "lib/netstandard2.0/ZamrelBinding.xml"
TARGETS = "build/Zamrel.targets"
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


def text_of(element):
    return " ".join("".join(element.itertext()).split()) if element is not None else ""


def documentation_problems(documentation, public_members):
    """What the documentation file lacks for the public members listed (one
    "ID<tab>parameter names<tab>returns or -" a line): each needs a
    <member> with a summary, a <param> for each parameter and no other, and
    a <returns> when it has a result."""
    doc = ET.fromstring(documentation)
    members = {m.get("name"): m for m in doc.iter("member")}
    problems, count, implicit = [], 0, 0
    if doc.findtext("assembly/name") != "ZamrelBinding":
        problems.append(f"names the assembly {doc.findtext('assembly/name')!r}, not ZamrelBinding")
    for line in public_members.splitlines():
        if not line.strip():
            continue
        name, parameters, result = line.split("\t")
        member = members.get(name)
        if member is None and name.endswith(".#ctor"):
            # C# gives a class that declares no constructor a public
            # parameterless one: no source to document, and the compiler
            # asks for none.
            implicit += 1
            continue
        count += 1
        if member is None:
            problems.append(f"{name}: not documented")
            continue
        if not text_of(member.find("summary")):
            problems.append(f"{name}: no summary")
        wanted = [p for p in parameters.split(",") if p]
        documented = [p.get("name") for p in member.findall("param") if text_of(p)]
        if documented != wanted:
            problems.append(f"{name}: parameters documented {documented}, has {wanted}")
        if result == "returns" and not text_of(member.find("returns")):
            problems.append(f"{name}: no <returns>")
    return count, implicit, problems


def main(package_path, version, build, public_members_path):
    problems = []
    check = lambda ok, text: (print(("ok   " if ok else "FAIL ") + text), ok or problems.append(text))
    package = zipfile.ZipFile(package_path)
    names = sorted(package.namelist())
    print("files in " + Path(package_path).name + ":\n  " + "\n  ".join(names))

    expected = {"Zamrel.nuspec", "LICENSE.txt", "README.md", "[Content_Types].xml", "_rels/.rels", BINDING,
                DOCUMENTATION, TARGETS, "runtimes/win-x86/native/Zamrel.dll", "runtimes/win-x64/native/Zamrel.dll"}
    properties = [n for n in names if n.startswith("package/services/metadata/core-properties/")
                  and n.endswith(".psmdcp")]
    check(len(properties) == 1 and set(names) == expected | set(properties),
          "the package holds the binding and its documentation, both DLLs, the targets, the licence, "
          "the readme and NuGet's own parts, nothing else"
          + "".join(f"; lacks {n}" for n in sorted(expected - set(names)))
          + "".join(f"; has {n} too" for n in sorted(set(names) - expected - set(properties))))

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

    if DOCUMENTATION in names:
        count, implicit, problems_found = documentation_problems(
            package.read(DOCUMENTATION), Path(public_members_path).read_text(encoding="utf-8"))
        check(count > 0 and not problems_found,
              f"{DOCUMENTATION}: documents each of the binding's {count} public types and members "
              "(a summary, each parameter, the result)"
              + (f"; {implicit} constructor(s) C# made, with no source" if implicit else "")
              + "".join(f"\n       {p}" for p in problems_found[:12])
              + (f"\n       ... {len(problems_found) - 12} more" if len(problems_found) > 12 else ""))
    if TARGETS in names:
        check(package.read(TARGETS) == (ROOT / "bindings" / "csharp" / "Zamrel.targets").read_bytes(),
              f"{TARGETS}: bindings/csharp/Zamrel.targets")

    nuspec = ET.fromstring(package.read("Zamrel.nuspec"))
    ns = {"n": nuspec.tag[1:].split("}")[0]} if nuspec.tag.startswith("{") else {"n": ""}
    meta = lambda tag: (nuspec.findtext(f"n:metadata/n:{tag}", namespaces=ns) or "").strip()
    check(meta("id") == "Zamrel", f"nuspec id {meta('id')!r}")
    check(meta("version") == version, f"nuspec version {meta('version')!r} (zamrel.h: {version!r})")
    licence = nuspec.find("n:metadata/n:license", ns)
    check(licence is not None and licence.get("type") == "file" and licence.text in names,
          "nuspec licence: a file inside the package"
          + (f" ({licence.text})" if licence is not None else ""))
    readme = meta("readme")
    check(readme in names and len(package.read(readme).strip()) > 0 if readme else False,
          f"nuspec readme: a file inside the package ({readme or 'none'})")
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

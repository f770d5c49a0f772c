"""Writes a copy of a NuGet package with a fault put in: a Python statement
run on `files`, a dict of each entry's name to its bytes.
Usage: package_with_fault.py PACKAGE COPY STATEMENT"""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as source:
    files = {name: source.read(name) for name in source.namelist()}
exec(sys.argv[3])
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as target:
    for name, data in files.items():
        target.writestr(name, data)

#!/usr/bin/env python3
"""Packs a folder into a zip that depends on the files' contents only.

Entries are sorted, under one top folder, with a fixed timestamp and fixed
permissions (programs and scripts 755, the rest 644), so that the same
files always give the same bytes.
Usage: pack-zip.py FOLDER ZIPFILE TOPNAME
"""
import os
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)  # the earliest time a zip entry can hold


def main(folder, zip_path, top):
    files = []
    for directory, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(directory, name)
            if os.path.abspath(path) != os.path.abspath(zip_path):
                files.append(os.path.relpath(path, folder).replace(os.sep, "/"))
    with zipfile.ZipFile(zip_path, "w") as archive:
        for name in sorted(files):
            entry = zipfile.ZipInfo(f"{top}/{name}", date_time=FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the permissions below count
            executable = os.access(os.path.join(folder, name), os.X_OK)
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            with open(os.path.join(folder, name), "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)


if __name__ == "__main__":
    main(*sys.argv[1:])

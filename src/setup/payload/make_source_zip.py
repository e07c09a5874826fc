#!/usr/bin/env python3
"""Packs the OBS module's source code into a ZIP archive, reproducibly.

Every entry gets the same fixed date and permissions and the entries are sorted, so the
same sources always give the same bytes.

usage: make_source_zip.py OUTPUT.zip TOP_FOLDER SOURCE_ROOT FILE... -- EXTRA_NAME=PATH...
  FILE        paths relative to SOURCE_ROOT, stored under TOP_FOLDER/ with the same path
  EXTRA       files stored as TOP_FOLDER/NAME (the licence, the read-me)
"""
import os
import sys
import zipfile

FIXED_DATE = (2026, 1, 1, 0, 0, 0)


def main():
    output, top, root = sys.argv[1:4]
    rest = sys.argv[4:]
    split = rest.index("--") if "--" in rest else len(rest)
    entries = {}
    for relative in rest[:split]:
        entries[top + "/" + relative.replace(os.sep, "/")] = os.path.join(root, relative)
    for extra in rest[split + 1:]:
        name, path = extra.split("=", 1)
        entries[top + "/" + name] = path
    with zipfile.ZipFile(output + ".tmp", "w") as archive:
        for name in sorted(entries):
            info = zipfile.ZipInfo(name, FIXED_DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            info.create_system = 3
            with open(entries[name], "rb") as f:
                data = f.read()
            # Text sources go in with LF line ends whatever the checkout did to them.
            if name.endswith((".c", ".cpp", ".h", ".def", ".txt", ".ini", ".json", ".md", ".cmake")):
                data = data.replace(b"\r\n", b"\n")
            archive.writestr(info, data, compresslevel=9)
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()

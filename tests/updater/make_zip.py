#!/usr/bin/env python3
"""Builds a zip archive with Python's zipfile, for the unpacking tests.

Usage: make_zip.py OUT ENTRIES.json
ENTRIES is a list of entries: {"name": str, "data": str, "deflate": bool, "mode": int or null}.
Names are written as given, so the tests can make the names a careful
archiver would refuse ("../x", "/abs", "C:\\x").
"""
import json
import sys
import zipfile

out, entries_path = sys.argv[1], sys.argv[2]
with open(entries_path, encoding="utf-8") as f:
    entries = json.load(f)
with zipfile.ZipFile(out, "w") as archive:
    for entry in entries:
        info = zipfile.ZipInfo(entry["name"], date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED if entry.get("deflate") else zipfile.ZIP_STORED
        if entry.get("mode") is not None:
            info.create_system = 3
            info.external_attr = entry["mode"] << 16
        archive.writestr(info, entry["data"].encode("utf-8"))

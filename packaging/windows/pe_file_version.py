#!/usr/bin/env python3
"""Prints the file version of a Windows program or library as the Windows
Installer's file table holds it: "major.minor.build.revision" from the fixed
part of its version resource, a tab and the resource's language id; or
nothing when it carries none:
    pe_file_version.py FILE
The resource is found by walking the PE resource directory (type 16, first
name, first language), so a string that merely looks like a version record
elsewhere in the file is never taken for it."""
import struct
import sys

RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


def fail(text):
    sys.exit(f"pe_file_version: {sys.argv[1]}: {text}")


def file_version(data):
    if data[:2] != b"MZ":
        fail("not a Windows program")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe : pe + 4] != b"PE\0\0":
        fail("no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}.get(magic, 0)
    if directories == optional:
        fail(f"unknown optional header {magic:#x}")
    resources_rva, resources_size = struct.unpack_from("<II", data, directories + 2 * 8)
    if resources_size == 0:
        return None
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            _, virtual_size, address, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        fail(f"address {rva:#x} is in no section")

    root = offset(resources_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, directory + 12)
        for i in range(named + numbered):
            yield struct.unpack_from("<II", data, directory + 16 + 8 * i)

    def first_entry(directory, wanted_id=None):
        for name, target in entries(directory):
            if wanted_id is None or name == wanted_id:
                return name, target
        return None, None

    _, versions = first_entry(root, RT_VERSION)
    if versions is None:
        return None
    _, name = first_entry(root + (versions & 0x7FFFFFFF))
    language_id, language = first_entry(root + (name & 0x7FFFFFFF))
    if not (versions & name & 0x80000000) or language & 0x80000000:
        fail("malformed version resource directory")
    record_rva, record_size = struct.unpack_from("<II", data, root + language)
    record = data[offset(record_rva) : offset(record_rva) + record_size]
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    if record[6 : 6 + len(key)] != key:
        fail("the version resource is not a version record")
    fixed = (6 + len(key) + 3) & ~3
    signature, _, ms, ls = struct.unpack_from("<IIII", record, fixed)
    if signature != FIXED_FILE_INFO_SIGNATURE:
        fail("the version record has no fixed file information")
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}\t{language_id}"


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: pe_file_version.py FILE")
    version = file_version(open(sys.argv[1], "rb").read())
    if version is not None:
        print(version)

#!/usr/bin/env python3
"""Writes the archives of the updater's attack table into OUT_DIR.

Usage: make_attack_zips.py OUT_DIR OUTSIDE_DIR
OUTSIDE_DIR is where an escaping entry would land (absolute names and link
targets point there), so the test can see that nothing did.
Every archive is a well-formed ZIP except where its name says otherwise; none
holds an installer at its top level.
"""
import os
import struct
import sys
import warnings
import zipfile
import zlib

OUT, OUTSIDE = sys.argv[1], sys.argv[2]
DATE = (2024, 1, 1, 0, 0, 0)


def entry(name, compress=zipfile.ZIP_STORED, unix_mode=None):
    info = zipfile.ZipInfo(name, DATE)
    info.compress_type = compress
    if unix_mode is not None:
        info.create_system = 3
        info.external_attr = unix_mode << 16
    return info


def write(name, entries):
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path, "w") as archive:
        for info, data in entries:
            archive.writestr(info, data)
    return path


def patch_sizes(path, name, uncompressed):
    """Rewrites the uncompressed size of entry NAME in its local header and
    in the central directory, leaving its data and CRC as they were."""
    data = bytearray(open(path, "rb").read())
    encoded = name.encode()
    # (signature, offset of the name length, offset of the name, offset of the size)
    for signature, name_len_at, name_at, size_at in ((b"PK\x03\x04", 26, 30, 22), (b"PK\x01\x02", 28, 46, 24)):
        header = data.find(signature)
        while header != -1:
            name_len = struct.unpack_from("<H", data, header + name_len_at)[0]
            if bytes(data[header + name_at:header + name_at + name_len]) == encoded:
                struct.pack_into("<I", data, header + size_at, uncompressed)
            header = data.find(signature, header + 4)
    open(path, "wb").write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    readme = b"release notes of a package without an installer\n" * 20
    write("valid.zip", [(entry("readme.txt"), readme), (entry("docs/"), b""),
                        (entry("docs/notes.txt", zipfile.ZIP_DEFLATED), b"notes " * 500)])
    write("another.zip", [(entry("readme.txt"), b"some other package\n")])

    write("parent.zip", [(entry("readme.txt"), readme), (entry("../escaped.txt"), b"escaped")])
    write("absolute.zip", [(entry(os.path.join(OUTSIDE, "absolute.txt")), b"escaped")])
    write("drive.zip", [(entry("C:/escaped.txt"), b"escaped")])
    write("backslash.zip", [(entry("..\\..\\escaped.txt"), b"escaped")])
    # A link to the outside folder, then a file "through" it.
    write("symlink.zip", [(entry("link", unix_mode=0o120777), OUTSIDE.encode()),
                          (entry("link/escaped.txt"), b"escaped")])

    crc = write("crc.zip", [(entry("readme.txt"), readme)])
    data = bytearray(open(crc, "rb").read())
    at = data.find(readme)
    data[at + 10] ^= 0x01
    open(crc, "wb").write(data)

    # Declares 100 bytes; the deflate stream holds 1 MiB.
    lying = write("size_lies.zip", [(entry("zeros.bin", zipfile.ZIP_DEFLATED), bytes(1 << 20))])
    patch_sizes(lying, "zeros.bin", 100)

    warnings.simplefilter("ignore")  # zipfile warns about the duplicate, which is the point
    write("duplicate.zip", [(entry("readme.txt"), b"first copy\n"), (entry("readme.txt"), b"second copy\n")])

    with zipfile.ZipFile(os.path.join(OUT, "many.zip"), "w") as archive:
        for i in range(10000):
            archive.writestr(entry("many/%05d.txt" % i), b"%d\n" % i)

    # 1 GiB of zeros, streamed through deflate: about 1 MiB on disk.
    with zipfile.ZipFile(os.path.join(OUT, "bomb.zip"), "w") as archive:
        with archive.open(entry("zeros.bin", zipfile.ZIP_DEFLATED), "w", force_zip64=False) as out:
            chunk = bytes(1 << 20)
            for _ in range(1024):
                out.write(chunk)


if __name__ == "__main__":
    main()

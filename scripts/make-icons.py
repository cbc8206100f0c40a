#!/usr/bin/env python3
"""Draws the client's mark (a white Z on a blue rounded square) and writes the
bundle icons and the 32 x 32 RGBA default window icon into icons/.
Pure standard library, so it runs anywhere; the outputs are committed."""
import struct
import sys
import zlib
from pathlib import Path

BLUE = (0x1F, 0x5F, 0xBF, 0xFF)
WHITE = (0xFF, 0xFF, 0xFF, 0xFF)
CLEAR = (0, 0, 0, 0)


def pixel(size, x, y):
    r = size * 0.18  # corner radius
    cx = min(max(x + 0.5, r), size - r)
    cy = min(max(y + 0.5, r), size - r)
    if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 > r * r:
        return CLEAR
    u, v = (x + 0.5) / size, (y + 0.5) / size
    t = 0.13  # stroke thickness
    top = 0.22 <= v <= 0.22 + t and 0.22 <= u <= 0.78
    bottom = 0.78 - t <= v <= 0.78 and 0.22 <= u <= 0.78
    # diagonal from top-right to bottom-left
    diag = 0.22 <= v <= 0.78 and abs((u - 0.22) - (0.78 - v)) <= t * 0.75
    return WHITE if (top or bottom or diag) else BLUE


def rgba(size):
    return b"".join(bytes(pixel(size, x, y)) for y in range(size) for x in range(size))


def png(size):
    raw = rgba(size)
    rows = b"".join(b"\0" + raw[y * size * 4:(y + 1) * size * 4] for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main(folder):
    d = Path(folder)
    d.mkdir(parents=True, exist_ok=True)
    (d / "32x32.png").write_bytes(png(32))
    (d / "128x128.png").write_bytes(png(128))
    (d / "128x128@2x.png").write_bytes(png(256))
    (d / "icon.ico").write_bytes(ico([32, 16, 24, 48, 64, 256]))
    (d / "icon.icns").write_bytes(icns([(b"ic07", png(128)), (b"ic08", png(256)), (b"ic09", png(512))]))
    icon = rgba(32)
    assert len(icon) == 4096
    (d / "default-window-icon.rgba").write_bytes(icon)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "icons")

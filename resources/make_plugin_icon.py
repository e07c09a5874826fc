#!/usr/bin/env python3
"""Writes PlugIn.ico, the bundle folder's icon: seven PNG images, 16 to 256 pixels.

The picture is drawn here (a rounded tile with a level-meter mark), so the bytes are the
same on every build. Usage: make_plugin_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
TILE = (24, 32, 48)
TILE_EDGE = (60, 86, 120)
BARS = ((64, 200, 140), (64, 200, 140), (230, 190, 60), (230, 80, 70))


def pixel(x, y, n):
    """RGBA of pixel (x, y) in an n x n image, sampled at its centre in unit space."""
    u = (x + 0.5) / n
    v = (y + 0.5) / n
    radius = 0.18
    cx = min(max(u, radius + 0.04), 0.96 - radius)
    cy = min(max(v, radius + 0.04), 0.96 - radius)
    d = ((u - cx) ** 2 + (v - cy) ** 2) ** 0.5
    if d > radius:
        return (0, 0, 0, 0)
    colour = TILE_EDGE if d > radius - max(1.5 / n, 0.03) else TILE
    # Four rising bars of a level meter.
    for i, bar in enumerate(BARS):
        left = 0.2 + i * 0.16
        top = 0.62 - i * 0.12
        if left <= u < left + 0.11 and top <= v < 0.8:
            colour = bar
    return colour + (255,)


def png(n):
    rows = bytearray()
    for y in range(n):
        rows.append(0)
        for x in range(n):
            rows.extend(pixel(x, y, n))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def ico(images):
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for n, data in images:
        side = 0 if n == 256 else n  # 0 stands for 256 in the directory
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_plugin_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as f:
        f.write(ico([(n, png(n)) for n in SIZES]))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the Tandrel product icon: ten PNG-compressed 32-bit images, 16 to 256 pixels.

The same file is Setup's window icon (icon group 1) and the installed Tandrel.ico. The
output depends only on this script, so every build makes the same bytes.

usage: make_tandrel_icon.py OUTPUT.ico
"""
import math
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)

# Colours (linear blend in sRGB space is good enough at these sizes).
TOP = (0x1F, 0x6F, 0x8B)      # teal
BOTTOM = (0x14, 0x2B, 0x45)   # deep blue
BAR = (0xF4, 0xF7, 0xFA)      # near white
ACCENT = (0xFF, 0xB3, 0x47)   # amber bridge line


def clamp01(x):
    return 0.0 if x < 0.0 else 1.0 if x > 1.0 else x


def rounded_box_sdf(px, py, cx, cy, hw, hh, r):
    """Signed distance from (px, py) to a rounded box centred at (cx, cy)."""
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - r


def over(dst, src, alpha):
    """Source-over of a straight-alpha colour onto a straight-alpha pixel."""
    r, g, b, a = dst
    out_a = alpha + a * (1.0 - alpha)
    if out_a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = [(s * alpha + d * a * (1.0 - alpha)) / out_a for s, d in zip(src, (r, g, b))]
    return (mix[0], mix[1], mix[2], out_a)


def render(size):
    """RGBA rows of one image; the drawing lives in a 0..1 unit square."""
    pixel = 1.0 / size
    bars = [(0.30, 0.20), (0.42, 0.34), (0.54, 0.26), (0.66, 0.38), (0.78, 0.16)]
    bar_half_width = max(0.035, 0.6 * pixel)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            px = (x + 0.5) * pixel
            py = (y + 0.5) * pixel
            colour = (0.0, 0.0, 0.0, 0.0)
            d = rounded_box_sdf(px, py, 0.5, 0.5, 0.47, 0.47, 0.18)
            cover = clamp01(0.5 - d / pixel)
            if cover > 0.0:
                t = py
                base = tuple(TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3))
                colour = over(colour, base, cover)
            for cx, half_height in bars:
                d = rounded_box_sdf(px, py, cx - 0.04, 0.47, bar_half_width, half_height, bar_half_width)
                cover = clamp01(0.5 - d / pixel)
                if cover > 0.0:
                    colour = over(colour, BAR, cover)
            d = rounded_box_sdf(px, py, 0.5, 0.80, 0.34, max(0.025, 0.5 * pixel), 0.02)
            cover = clamp01(0.5 - d / pixel)
            if cover > 0.0:
                colour = over(colour, ACCENT, cover)
            r, g, b, a = colour
            row += bytes((round(r), round(g), round(b), round(a * 255.0)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    images = [png(size, render(size)) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

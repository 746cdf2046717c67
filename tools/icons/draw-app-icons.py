#!/usr/bin/env python3
"""Draws the alternative app icons icon_02 .. icon_25 as 96x96 PNGs into src/window/assets/icons.

Each icon is a rounded square in its own hue with a white open book and one of four marks above it.
"""
import colorsys
import math
import os
import struct
import zlib

SIZE = 96
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "src", "window", "assets", "icons")


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def inside_rounded(x, y, r=18):
    cx = min(max(x, r), SIZE - 1 - r)
    cy = min(max(y, r), SIZE - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def book(x, y):
    # Two pages meeting at a spine, lower half of the icon.
    if not (46 <= y <= 76 and 18 <= x <= 77):
        return False
    sag = abs(x - 47.5) / 30.0 * 6
    return y >= 46 + 6 - sag and not (47 <= x <= 48 and y < 74)


def mark(kind, x, y):
    cx, cy = 48, 28
    d = math.hypot(x - cx, y - cy)
    if kind == 0:
        return d <= 10
    if kind == 1:
        return 6 <= d <= 11
    if kind == 2:
        return abs(x - cx) + abs(y - cy) <= 12
    return abs(y - cy) <= 11 and (abs(x - cx + 10) <= 2 or abs(x - cx) <= 2 or abs(x - cx - 10) <= 2)


def draw(index):
    hue = (index * 7 % 24) / 24.0
    shade = 0.62 if index % 2 else 0.78
    r, g, b = (int(c * 255) for c in colorsys.hsv_to_rgb(hue, 0.65, shade))
    kind = index // 6 % 4
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if not inside_rounded(x, y):
                row += [0, 0, 0, 0]
            elif book(x, y) or mark(kind, x, y):
                row += [255, 255, 255, 255]
            else:
                row += [r, g, b, 255]
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for n in range(2, 26):
        png(os.path.join(OUT, "icon_%02d.png" % n), draw(n - 2))


if __name__ == "__main__":
    main()

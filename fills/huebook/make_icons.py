#!/usr/bin/env python3
"""Writes the four slider thumb icons of the colour manager (thumb_up.ico ... ).

Icons 100 and 101 are the top and bottom halves of a thumb at rest (white face, black edge),
102 and 103 the same halves while the thumb is dragged (black). Each is a 32 x 32 icon of one
bit a pixel whose mask is transparent outside the thumb's outline, the 21-point polygons the
slider clips out. Remake them with: python3 make_icons.py (from this folder).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

TOP = [(0, 0), (0, 5), (1, 5), (1, 6), (4, 6), (4, 7), (5, 7), (5, 9), (6, 9), (6, 11), (7, 11), (7, 9), (8, 9),
       (8, 7), (9, 7), (9, 6), (12, 6), (12, 5), (13, 5), (13, 0), (0, 0)]
BOTTOM = [(0, 11), (0, 6), (1, 6), (1, 5), (4, 5), (4, 4), (5, 4), (5, 2), (6, 2), (6, 0), (7, 0), (7, 2), (8, 2),
          (8, 4), (9, 4), (9, 5), (12, 5), (12, 6), (13, 6), (13, 11), (0, 11)]


def inside(poly, x, y):
    """Pixel (x, y) is inside when its centre is (even-odd rule)."""
    px, py = x + 0.5, y + 0.5
    hit = False
    for (x0, y0), (x1, y1) in zip(poly, poly[1:]):
        if (y0 > py) != (y1 > py):
            xc = x0 + (py - y0) * (x1 - x0) / (y1 - y0)
            if px < xc:
                hit = not hit
    return hit


def rows(bits):
    out = b""
    for row in reversed(bits):
        b = bytearray(4)
        for x, v in enumerate(row):
            if v:
                b[x // 8] |= 0x80 >> (x % 8)
        out += bytes(b)
    return out


def icon(poly, dragged):
    shape = [[inside(poly, x, y) for x in range(32)] for y in range(32)]
    edge = [[shape[y][x] and not all(
        0 <= y + dy < 32 and 0 <= x + dx < 32 and shape[y + dy][x + dx]
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))) for x in range(32)] for y in range(32)]
    # XOR bit 1 = white (palette entry 1); mask bit 1 = transparent.
    xor = [[shape[y][x] and not dragged and not edge[y][x] for x in range(32)] for y in range(32)]
    mask = [[not shape[y][x] for x in range(32)] for y in range(32)]
    data_xor, data_mask = rows(xor), rows(mask)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(data_xor) + len(data_mask), 0, 0, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    data = info + palette + data_xor + data_mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 2, 0, 1, 1, len(data), 22) + data


def main():
    for name, poly, dragged in (("thumb_top.ico", TOP, False), ("thumb_bottom.ico", BOTTOM, False),
                                ("thumb_top_drag.ico", TOP, True), ("thumb_bottom_drag.ico", BOTTOM, True)):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(icon(poly, dragged))


if __name__ == "__main__":
    main()

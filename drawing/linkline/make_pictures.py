#!/usr/bin/env python3
"""Writes the connector tool's pictures: the five link kinds of the line palette (25 x 17,
16 colours: two boxes joined by a connector of that kind) and the link cursor (32 x 32,
monochrome, hot spot at its centre).

Run from this folder: python3 make_pictures.py
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402  (the tree's one bitmap writer)
W, H = 25, 17
BLACK, GREY, WHITE = 0, 8, 15


def plot(img, pts, colour=BLACK):
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) * 2 + 1
        for i in range(steps + 1):
            t = i / steps
            x, y = round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t)
            if 0 <= x < W and 0 <= y < H:
                img[y][x] = colour


def box(img, x0, y0, x1, y1):
    plot(img, [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)], GREY)


def write_bmp(name, img):
    dxbmp.write_bmp4(os.path.join(HERE, name), img)

def kind(path, marks=()):
    img = [[WHITE] * W for _ in range(H)]
    box(img, 1, 1, 6, 6)
    box(img, 18, 10, 23, 15)
    plot(img, path)
    for m in marks:
        plot(img, m)
    return img


write_bmp("basic.bmp", kind([(6, 6), (18, 10)]))
write_bmp("length.bmp", kind([(6, 6), (18, 10)], [[(9, 3), (15, 5)], [(9, 2), (9, 4)], [(15, 4), (15, 6)]]))
write_bmp("angle.bmp", kind([(6, 6), (18, 10)], [[(10, 8), (10, 12)], [(8, 12), (13, 12)]]))
write_bmp("locked.bmp", kind([(6, 6), (18, 10)], [[(11, 4), (13, 4), (13, 7), (11, 7), (11, 4)]]))
write_bmp("square.bmp", kind([(6, 4), (12, 4), (12, 12), (18, 12)]))

# The cursor: a cross with a small ring at its centre (a link point).
size = 32
and_mask = [[1] * size for _ in range(size)]
xor_mask = [[0] * size for _ in range(size)]
for i in range(4, 28):
    for (x, y) in ((i, 15), (15, i)):
        and_mask[y][x] = 0
        xor_mask[y][x] = 0
for dx in range(-3, 4):
    for dy in range(-3, 4):
        if 6 <= dx * dx + dy * dy <= 12:
            and_mask[15 + dy][15 + dx] = 0
def rows(mask):
    out = bytearray()
    for y in reversed(range(size)):
        for x in range(0, size, 8):
            out.append(sum(mask[y][x + b] << (7 - b) for b in range(8)))
    return bytes(out)
image = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
image += struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0) + rows(xor_mask) + rows(and_mask)
header = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 15, 15, len(image), 22)
with open(os.path.join(HERE, "link.cur"), "wb") as f:
    f.write(header + image)

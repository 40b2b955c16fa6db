#!/usr/bin/env python3
"""Writes the pictures of the preferences dialog: the ten page icons (page200.ico ... page1100.ico,
32 x 32, black ink on a transparent ground), the two paint-page icons (paint100.ico, paint101.ico)
and the two coordinate-system pictures (coord100.bmp, coord101.bmp, 1 bit per pixel, 24 x 24).

Remake them with: python3 make_pictures.py (from this folder).
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def blank(w, h):
    return [[0] * w for _ in range(h)]


def line(img, x0, y0, x1, y1):
    n = int(max(abs(x1 - x0), abs(y1 - y0), 1)) + 1
    for i in range(n + 1):
        x = round(x0 + (x1 - x0) * i / n)
        y = round(y0 + (y1 - y0) * i / n)
        if 0 <= y < len(img) and 0 <= x < len(img[0]):
            img[y][x] = 1


def rect(img, x0, y0, x1, y1):
    line(img, x0, y0, x1, y0)
    line(img, x1, y0, x1, y1)
    line(img, x1, y1, x0, y1)
    line(img, x0, y1, x0, y0)


def box(img, x0, y0, x1, y1):
    for y in range(y0, y1 + 1):
        line(img, x0, y, x1, y)


def circle(img, cx, cy, r):
    for k in range(64):
        a, b = 2 * math.pi * k / 64, 2 * math.pi * (k + 1) / 64
        line(img, cx + r * math.cos(a), cy + r * math.sin(a), cx + r * math.cos(b), cy + r * math.sin(b))


def rows_1bpp(img, bit_of):
    w = len(img[0])
    stride = ((w + 31) // 32) * 4
    out = b""
    for row in reversed(img):
        bits = bytearray(stride)
        for x, v in enumerate(row):
            if bit_of(v):
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def ico(img):
    """Ink black (XOR 0, AND 0), the rest transparent (XOR 0, AND 1)."""
    w, h = len(img[0]), len(img)
    xor = rows_1bpp(img, lambda v: False)
    mask = rows_1bpp(img, lambda v: not v)
    info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 2)
    data = info + bytes([0, 0, 0, 0, 255, 255, 255, 0]) + xor + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", w, h, 2, 0, 1, 1, len(data), 22) + data


def bmp(img):
    """Black ink on white: palette entry 0 black, 1 white."""
    w, h = len(img[0]), len(img)
    bits = rows_1bpp(img, lambda v: not v)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, len(bits), 0, 0, 2, 2)
    body = info + bytes([0, 0, 0, 0, 255, 255, 255, 0]) + bits
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, 14 + 40 + 8) + body


def page(n):
    img = blank(32, 32)
    if n == 200:    # a Bezier curve with its handles
        pts = [(4 + 24 * t / 20, 26 - 40 * (t / 20) * (1 - t / 20)) for t in range(21)]
        for a, b in zip(pts, pts[1:]):
            line(img, a[0], a[1], b[0], b[1])
        line(img, 4, 26, 10, 6)
        line(img, 28, 26, 22, 6)
        box(img, 9, 5, 11, 7)
        box(img, 21, 5, 23, 7)
    elif n == 300:  # axes
        line(img, 4, 27, 28, 27)
        line(img, 5, 4, 5, 28)
        for x in range(9, 28, 5):
            line(img, x, 25, x, 27)
    elif n == 400:  # a pointer clicking twice
        line(img, 8, 4, 8, 24)
        line(img, 8, 4, 22, 18)
        line(img, 8, 24, 13, 19)
        line(img, 13, 19, 22, 18)
        circle(img, 24, 8, 3)
        circle(img, 24, 8, 6)
    elif n == 500:  # a box dragged
        rect(img, 3, 3, 15, 15)
        rect(img, 15, 15, 28, 28)
        line(img, 9, 9, 22, 22)
    elif n == 600:  # a duplicate offset
        rect(img, 4, 4, 18, 18)
        rect(img, 12, 12, 27, 27)
    elif n == 700:  # a check list
        for y in (6, 15, 24):
            rect(img, 4, y - 3, 10, y + 3)
            line(img, 14, y, 28, y)
        line(img, 5, 6, 7, 8)
        line(img, 7, 8, 10, 3)
    elif n == 800:  # the information box
        rect(img, 3, 6, 28, 25)
        line(img, 3, 11, 28, 11)
        line(img, 7, 16, 20, 16)
        line(img, 7, 20, 16, 20)
    elif n == 900:  # arrow keys
        for x, y in ((12, 3), (3, 14), (12, 14), (21, 14)):
            rect(img, x, y, x + 8, y + 8)
        line(img, 16, 5, 16, 9)
    elif n == 1000:  # a brush
        line(img, 6, 26, 20, 12)
        line(img, 8, 28, 22, 14)
        box(img, 20, 4, 27, 11)
    elif n == 1100:  # a marquee round two shapes
        for x in range(2, 30, 3):
            img[2][x] = img[29][x] = 1
            img[x][2] = img[x][29] = 1
        rect(img, 7, 8, 15, 16)
        circle(img, 21, 20, 5)
    return img


def main():
    for n in range(200, 1200, 100):
        with open(os.path.join(HERE, "page%d.ico" % n), "wb") as f:
            f.write(ico(page(n)))
    for n, shape in ((100, "create"), (101, "expand")):
        img = blank(32, 32)
        rect(img, 6, 6, 25, 25)
        if shape == "create":
            line(img, 15, 10, 15, 21)
            line(img, 10, 15, 21, 15)
        else:
            for d in (2, 4):
                rect(img, 6 - d, 6 - d, 25 + d, 25 + d)
        with open(os.path.join(HERE, "paint%d.ico" % n), "wb") as f:
            f.write(ico(img))
    for n in (100, 101):
        img = blank(24, 24)
        line(img, 2, 21, 21, 21)
        line(img, 2, 2, 2, 21)
        if n == 100:  # origin at the bottom left
            box(img, 1, 19, 4, 22)
        else:         # origin at the top left
            line(img, 2, 2, 21, 2)
            box(img, 1, 1, 4, 4)
        with open(os.path.join(HERE, "coord%d.bmp" % n), "wb") as f:
            f.write(bmp(img))


if __name__ == "__main__":
    main()

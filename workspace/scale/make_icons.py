#!/usr/bin/env python3
"""Writes the three icons of the scale dialog (32 x 32, 2 colours): 100 a square growing on both
axes, 101 a width between two bars (horizontal), 102 a height between two bars (vertical).
Remake them with: python3 make_icons.py (from this folder).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
N = 32


def blank():
    return [[0] * N for _ in range(N)]


def put(img, x, y):
    if 0 <= x < N and 0 <= y < N:
        img[y][x] = 1


def frame(img, x0, y0, x1, y1):
    for x in range(x0, x1 + 1):
        put(img, x, y0)
        put(img, x, y1)
    for y in range(y0, y1 + 1):
        put(img, x0, y)
        put(img, x1, y)


def both():
    img = blank()
    frame(img, 3, 3, 14, 14)
    frame(img, 3, 3, 28, 28)
    for i in range(15, 26):
        put(img, i, i)
    for i in range(4):
        put(img, 25 - i, 25)
        put(img, 25, 25 - i)
    return img


def across():
    img = blank()
    for y in range(8, 24):
        put(img, 3, y)
        put(img, 28, y)
    for x in range(5, 27):
        put(img, x, 15)
        put(img, x, 16)
    for i in range(1, 5):
        for y in (15 - i, 16 + i):
            put(img, 5 + i, y)
            put(img, 26 - i, y)
    return img


def turned(img):
    return [[img[x][y] for x in range(N)] for y in range(N)]


def write_ico(path, img):
    row_bytes = 4  # 32 pixels, 1 bit each
    xor = b""
    for y in reversed(range(N)):
        row = bytearray(row_bytes)
        for x in range(N):
            if not img[y][x]:  # entry 1 is white
                row[x // 8] |= 0x80 >> (x % 8)
        xor += bytes(row)
    mask = bytes(row_bytes * N)  # every pixel opaque
    palette = struct.pack("<4B4B", 0, 0, 0, 0, 255, 255, 255, 0)
    info = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    image = info + palette + xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", N, N, 2, 0, 1, 1, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


def main():
    write_ico(os.path.join(HERE, "both.ico"), both())
    write_ico(os.path.join(HERE, "across.ico"), across())
    write_ico(os.path.join(HERE, "updown.ico"), turned(across()))


if __name__ == "__main__":
    main()

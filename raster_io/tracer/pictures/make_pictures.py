#!/usr/bin/env python3
"""Writes the Auto Trace Manager's pictures, all drawn for this project:

- 215.bmp, the sliders' thumb (12 x 8); 400.bmp and 401.bmp, the tolerance and corner sliders'
  backgrounds (52 x 100), 4-bit;
- paintobj.bin, the sample shown in the manager (93 x 85), and outline.bin and center.bin, the
  pictures the sample traces (96 x 85) as they are: the figure's one-pixel ring for outlines,
  its one-pixel lines for centre lines.
  Each is a 1-bit bitmap object block (a set bit is black): the 52-byte head with the rows'
  offset, stride and palette count, the DIB header, a white and a black palette entry, then the
  rows bottom first.

Run from this folder: python3 make_pictures.py
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402  (the tree's one bitmap writer)
BLACK, DARK, LIGHT, WHITE = 0, 8, 7, 15


def write_bmp(name, img):
    dxbmp.write_bmp4(os.path.join(HERE, name), img)

def write_block(name, bits):
    h, w = len(bits), len(bits[0])
    stride = (w + 31) // 32 * 4
    rows = b""
    for row in reversed(bits):
        packed = bytearray(stride)
        for x, on in enumerate(row):
            if on:
                packed[x // 8] |= 0x80 >> (x % 8)
        rows += bytes(packed)
    palette = struct.pack("<BBBB", 255, 255, 255, 0) + struct.pack("<BBBB", 0, 0, 0, 0)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, len(rows), 0, 0, 2, 0)
    head = struct.pack("<IHHHH", 52 + len(palette), stride, 0, 2, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(head + info + palette + rows)


def thumb():
    img = [[LIGHT] * 12 for _ in range(8)]
    for x in range(12):
        img[0][x] = WHITE
        img[7][x] = BLACK
        img[6][x] = DARK if 0 < x < 11 else BLACK
    for y in range(8):
        img[y][0] = WHITE if y < 7 else BLACK
        img[y][11] = BLACK
    for x in range(3, 9):
        img[3][x] = DARK
        img[4][x] = WHITE
    return img


def background(corners):
    w, h = 52, 100
    img = [[LIGHT] * w for _ in range(h)]
    for y in range(h):
        if corners:
            # Six steps from round to sharp.
            reach = 4 + 4 * (y * 6 // h)
        else:
            # A wedge that widens from loose to tight.
            reach = 2 + y * 22 // h
        for x in range(26, min(w - 2, 26 + reach)):
            img[y][x] = DARK if corners else WHITE
    return img


def figure(w, h):
    """A leaf on its stem with a ring beside it, filled."""
    bits = [[False] * w for _ in range(h)]
    cx, cy = w * 0.36, h * 0.46
    for y in range(h):
        for x in range(w):
            dx, dy = (x - cx) / (w * 0.22), (y - cy) / (h * 0.33)
            leaf = dx * dx + dy * dy * (1 + 0.6 * dy) < 1
            r = math.hypot(x - w * 0.76, y - h * 0.62)
            ring = 9 <= r <= 16
            stem = abs(x - cx) < 2.5 and cy + h * 0.25 < y < h * 0.95
            bits[y][x] = leaf or ring or stem
    return bits


def ring_of(bits):
    """The one-pixel ring around the black areas: what an outline trace follows."""
    h, w = len(bits), len(bits[0])
    out = [[False] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if bits[y][x]:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                if 0 <= x + dx < w and 0 <= y + dy < h and bits[y + dy][x + dx]:
                    out[y][x] = True
    return out


def lines(w, h):
    """The same figure as one-pixel lines: what a centre-line trace follows."""
    bits = [[False] * w for _ in range(h)]

    def dot(x, y):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < w and 0 <= y < h:
            bits[y][x] = True

    cx, cy = w * 0.36, h * 0.46
    for i in range(720):
        a = i * math.pi / 360
        dot(cx + w * 0.22 * math.cos(a) * 0.9, cy + h * 0.33 * math.sin(a) * 0.85)
        dot(w * 0.76 + 12.5 * math.cos(a), h * 0.62 + 12.5 * math.sin(a))
    for y in range(int(cy - h * 0.24), int(h * 0.95)):
        dot(cx, y)
    return bits


write_bmp("215.bmp", thumb())
write_bmp("400.bmp", background(False))
write_bmp("401.bmp", background(True))
write_block("paintobj.bin", figure(93, 85))
write_block("outline.bin", ring_of(figure(96, 85)))
write_block("center.bin", lines(96, 85))

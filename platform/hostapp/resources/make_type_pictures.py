#!/usr/bin/env python3
"""Writes the host's fourteen object-type pictures (bitmaps 771..784, 1 bit per pixel, 24 x 16)
that the object type pop-up shows: text, line, rectangle, rounded rectangle, oval, arc, closed
and open polygon, curve, paint, bitmap, tool object, group and composite group.
Remake them with: python3 make_type_pictures.py (from this folder)."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402  (the tree's one bitmap writer)
W, H = 24, 16


def blank():
    return [[0] * W for _ in range(H)]


def dot(img, x, y):
    if 0 <= x < W and 0 <= y < H:
        img[int(y)][int(x)] = 1


def line(img, x0, y0, x1, y1):
    n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
    for i in range(n + 1):
        t = i / n
        dot(img, round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t))


def rect(img, l, t, r, b):
    line(img, l, t, r, t); line(img, r, t, r, b); line(img, r, b, l, b); line(img, l, b, l, t)


def ellipse(img, l, t, r, b, a0=0, a1=360):
    cx, cy, rx, ry = (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2
    for i in range(0, 360):
        a = a0 + (a1 - a0) * i / 359
        dot(img, round(cx + rx * math.cos(math.radians(a))), round(cy - ry * math.sin(math.radians(a))))


def poly(img, pts, closed):
    for a, b in zip(pts, pts[1:] + (pts[:1] if closed else [])):
        line(img, *a, *b)


def fill(img, l, t, r, b, step=1):
    for y in range(t, b + 1):
        for x in range(l, r + 1):
            if (x + y) % step == 0:
                dot(img, x, y)


def picture(t):
    img = blank()
    if t == 1:  # text: a letter T and lines
        line(img, 3, 3, 11, 3); line(img, 7, 3, 7, 12); line(img, 14, 6, 20, 6); line(img, 14, 9, 20, 9); line(img, 14, 12, 20, 12)
    elif t == 2:
        line(img, 3, 13, 20, 2)
    elif t == 3:
        rect(img, 3, 2, 20, 13)
    elif t == 4:
        poly(img, [(6, 2), (17, 2), (20, 5), (20, 10), (17, 13), (6, 13), (3, 10), (3, 5)], True)
    elif t == 5:
        ellipse(img, 2, 2, 21, 13)
    elif t == 6:
        ellipse(img, 2, 2, 21, 25, 0, 180)
    elif t == 7:
        poly(img, [(3, 12), (8, 2), (14, 8), (20, 3), (18, 13)], True)
    elif t == 8:
        poly(img, [(3, 12), (8, 2), (14, 8), (20, 3)], False)
    elif t == 9:
        for i in range(60):
            x = 3 + 17 * i / 59
            dot(img, round(x), round(8 - 5 * math.sin((x - 3) / 17 * 2 * math.pi)))
    elif t == 10:  # paint: a dotted blob
        fill(img, 4, 3, 19, 12, 2)
    elif t == 11:  # bitmap: a framed checker
        rect(img, 3, 2, 20, 13); fill(img, 5, 4, 18, 11, 3)
    elif t == 12:  # tool object: a gear-like star
        for a in range(0, 360, 45):
            line(img, 11, 8, 11 + round(7 * math.cos(math.radians(a))), 8 - round(6 * math.sin(math.radians(a))))
    elif t == 13:  # group: two shapes in a dotted frame
        rect(img, 5, 4, 11, 10); ellipse(img, 12, 6, 18, 12)
        for x in range(2, 22, 2):
            dot(img, x, 1); dot(img, x, 14)
    elif t == 14:  # composite: a ring (a shape with a hole)
        ellipse(img, 3, 1, 20, 14); ellipse(img, 8, 5, 15, 10)
    return img


def write_bmp(path, img):
    dxbmp.write_bmp1(path, img)

for t in range(1, 15):
    write_bmp(os.path.join(HERE, "type%02d.bmp" % t), picture(t))

#!/usr/bin/env python3
"""Writes the smart mouse's pictures: a cursor, a palette cell and a manager picture per
constraint kind, the list's line-constraint mark and its check mark.

Plain one-bit BMP and CUR files drawn from simple geometry with the helpers of the polygon
tool's picture script: python3 make_pictures.py (from this folder).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "polystar"))
import make_pictures as pic  # noqa: E402

NAMES = ["horiz", "vert", "diag", "angle", "angles", "length", "lengths", "tangent",
         "corners", "objfrac", "anchors", "polyfrac", "edges"]


def dot(img, x, y, r=1):
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            yy, xx = int(round(y)) + dy, int(round(x)) + dx
            if 0 <= yy < len(img) and 0 <= xx < len(img[0]):
                img[yy][xx] = 1


def glyph(img, name, x0, y0, s):
    """Draws the kind's sign into the square at (x0, y0) of side s."""
    P = lambda u, v: (x0 + u * s, y0 + v * s)  # noqa: E731
    L = lambda a, b: pic.line(img, *P(*a), *P(*b))  # noqa: E731
    if name == "horiz":
        L((0.1, 0.5), (0.9, 0.5)); L((0.1, 0.5), (0.25, 0.35)); L((0.1, 0.5), (0.25, 0.65))
        L((0.9, 0.5), (0.75, 0.35)); L((0.9, 0.5), (0.75, 0.65))
    elif name == "vert":
        L((0.5, 0.1), (0.5, 0.9)); L((0.5, 0.1), (0.35, 0.25)); L((0.5, 0.1), (0.65, 0.25))
        L((0.5, 0.9), (0.35, 0.75)); L((0.5, 0.9), (0.65, 0.75))
    elif name == "diag":
        L((0.1, 0.9), (0.9, 0.1)); L((0.1, 0.1), (0.9, 0.9))
    elif name == "angle":
        L((0.1, 0.85), (0.9, 0.85)); L((0.1, 0.85), (0.85, 0.35))
        arc = [(0.1 + 0.4 * math.cos(-a / 20), 0.85 + 0.4 * math.sin(-a / 20)) for a in range(0, 12)]
        pic.polyline(img, [P(*p) for p in arc])
    elif name == "angles":
        for k in range(5):
            a = -k * math.pi / 8
            L((0.1, 0.85), (0.1 + 0.8 * math.cos(a), 0.85 + 0.8 * math.sin(a)))
    elif name == "length":
        L((0.1, 0.5), (0.9, 0.5)); L((0.1, 0.35), (0.1, 0.65)); L((0.9, 0.35), (0.9, 0.65))
    elif name == "lengths":
        L((0.1, 0.5), (0.9, 0.5))
        for k in range(5):
            u = 0.1 + 0.2 * k
            L((u, 0.38), (u, 0.62))
    elif name == "tangent":
        pic.polyline(img, [P(0.45 + 0.3 * math.cos(a / 10), 0.55 + 0.3 * math.sin(a / 10)) for a in range(64)])
        L((0.05, 0.25), (0.95, 0.25))
    elif name == "corners":
        pic.polyline(img, [P(0.2, 0.25), P(0.8, 0.25), P(0.8, 0.75), P(0.2, 0.75), P(0.2, 0.25)])
        for u, v in [(0.2, 0.25), (0.8, 0.25), (0.8, 0.75), (0.2, 0.75)]:
            dot(img, *P(u, v))
    elif name == "objfrac":
        pic.polyline(img, [P(0.2, 0.25), P(0.8, 0.25), P(0.8, 0.75), P(0.2, 0.75), P(0.2, 0.25)])
        dot(img, *P(0.5, 0.25)); dot(img, *P(0.5, 0.75)); dot(img, *P(0.2, 0.5)); dot(img, *P(0.8, 0.5))
    elif name == "anchors":
        pts = [P(0.1 + 0.8 * t / 20, 0.5 - 0.3 * math.sin(t / 20 * math.pi * 2)) for t in range(21)]
        pic.polyline(img, pts)
        for t in (0, 5, 10, 15, 20):
            dot(img, *pts[t])
    elif name == "polyfrac":
        tri = [P(0.5, 0.15), P(0.9, 0.85), P(0.1, 0.85), P(0.5, 0.15)]
        pic.polyline(img, tri)
        for a, b in zip(tri, tri[1:]):
            dot(img, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
    elif name == "edges":
        pic.polyline(img, [P(0.2, 0.25), P(0.8, 0.25), P(0.8, 0.75), P(0.2, 0.75), P(0.2, 0.25)])
        dot(img, *P(0.8, 0.45), 2)


def save(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    for name in NAMES:
        # Cursor: an arrow with the kind's sign beside it; the hot spot is the arrow's tip.
        cur = pic.blank(32, 32)
        pic.polyline(cur, [(0, 0), (0, 14), (4, 10), (7, 16), (9, 15), (6, 9), (10, 9), (0, 0)])
        glyph(cur, name, 14, 14, 17)
        save(name + ".cur", pic.cur(cur, 0, 0))
        # Palette cell: 26 x 18, drawn at the cell's corner.
        cell = pic.blank(26, 18)
        glyph(cell, name, 5, 1, 16)
        save("cell_" + name + ".bmp", pic.bmp(cell))
        # Manager picture: 64 x 44, inside the picture frame.
        big = pic.blank(64, 44)
        glyph(big, name, 12, 2, 40)
        save("pic_" + name + ".bmp", pic.bmp(big))
    # The line-constraint mark of the list (a short arrow) and the check mark.
    mark = pic.blank(14, 12)
    pic.line(mark, 1, 6, 12, 6); pic.line(mark, 12, 6, 9, 3); pic.line(mark, 12, 6, 9, 9)
    save("linemark.bmp", pic.bmp(mark))
    check = pic.blank(14, 12)
    for d in (0, 1):
        pic.line(check, 2, 6 + d, 5, 9 + d); pic.line(check, 5, 9 + d, 12, 2 + d)
    save("check.bmp", pic.bmp(check))


if __name__ == "__main__":
    main()

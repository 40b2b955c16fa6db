#!/usr/bin/env python3
"""Writes the three line-palette pictures of the parallel-line tool (25 x 17, 16 colours):
a two-point line, a polygon and a curve, each as a pair of parallel lines.

Run from this folder: python3 make_pictures.py
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402  (the tree's one bitmap writer)
W, H = 25, 17
BLACK, WHITE = 0, 15


def plot_path(img, pts):
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) * 2 + 1
        for i in range(steps + 1):
            t = i / steps
            x, y = round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t)
            if 0 <= x < W and 0 <= y < H:
                img[y][x] = BLACK


def write_bmp(name, img):
    dxbmp.write_bmp4(os.path.join(HERE, name), img)

def picture(paths):
    img = [[WHITE] * W for _ in range(H)]
    for p in paths:
        plot_path(img, p)
    return img


line = picture([[(2, 5), (22, 5)], [(2, 11), (22, 11)]])
polygon = picture([[(2, 14), (8, 3), (16, 12), (22, 2)], [(2, 16), (8, 7), (16, 15), (22, 6)]])
curve = picture([[(2 + i, 8 - 4 * math.sin(i / 20 * 2 * math.pi)) for i in range(21)],
                 [(2 + i, 13 - 4 * math.sin(i / 20 * 2 * math.pi)) for i in range(21)]])
write_bmp("line.bmp", line)
write_bmp("polygon.bmp", polygon)
write_bmp("curve.bmp", curve)

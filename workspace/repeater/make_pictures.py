#!/usr/bin/env python3
"""Writes the eight pictures of the duplication dialog (1 bit per pixel BMP, 16 x 16).

3100-3103 arrows left, right, up and down (the direction of the offset), 3104 and 3105 a width
and a height between bars (the growth), 3106 and 3107 a turn clockwise and counterclockwise.
Remake them with: python3 make_pictures.py (from this folder).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402  (the tree's one bitmap writer)
W = H = 16


def blank():
    return [[0] * W for _ in range(H)]


def put(img, x, y):
    if 0 <= x < W and 0 <= y < H:
        img[y][x] = 1


def write_bmp(path, img):
    dxbmp.write_bmp1(path, img)

def arrow_right():
    img = blank()
    for x in range(2, 11):
        put(img, x, 7)
        put(img, x, 8)
    for i in range(5):
        for y in range(7 - i, 9 + i):
            put(img, 14 - i, y)
    return img


def turned(img, quarter):
    out = blank()
    for y in range(H):
        for x in range(W):
            if img[y][x]:
                nx, ny = x, y
                for _ in range(quarter):
                    nx, ny = W - 1 - ny, nx
                put(out, nx, ny)
    return out


def mirrored(img):
    return [list(reversed(row)) for row in img]


def span(vertical):
    img = blank()
    for i in range(2, 14):
        put(img, 1, i)
        put(img, 14, i)
    for x in range(3, 13):
        put(img, x, 7)
        put(img, x, 8)
    for i in range(3):
        put(img, 3 + i, 7 - i)
        put(img, 3 + i, 8 + i)
        put(img, 12 - i, 7 - i)
        put(img, 12 - i, 8 + i)
    return turned(img, 1) if vertical else img


def turn(clockwise):
    img = blank()
    for a in range(200, 480, 4):
        t = math.radians(a)
        for r in (5.0, 5.6):
            put(img, round(7.5 + r * math.cos(t)), round(7.5 - r * math.sin(t)))
    # the head at the end of the arc (angle 120 degrees), pointing counterclockwise
    for i in range(4):
        for j in range(-i, i + 1):
            put(img, 4 + j, 1 + i)
    return mirrored(img) if clockwise else img


def main():
    right = arrow_right()
    pictures = {
        3100: mirrored(right),
        3101: right,
        3102: turned(right, 3),
        3103: turned(right, 1),
        3104: span(False),
        3105: span(True),
        3106: turn(True),
        3107: turn(False),
    }
    for number, img in pictures.items():
        write_bmp(os.path.join(HERE, f"pic{number}.bmp"), img)


if __name__ == "__main__":
    main()

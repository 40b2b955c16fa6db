#!/usr/bin/env python3
"""Writes the two printing-order icons of the drawing size dialog (32 x 32, 2 colours): four pages
numbered by a path that runs across first (100) or down first (101).
Remake them with: python3 make_pictures.py (from this folder).
"""
import os
import sys


def here():
    return os.path.dirname(os.path.abspath(__file__))


sys.path.insert(0, os.path.join(here(), "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402

N = 32


def pages(order):
    img = [[0] * N for _ in range(N)]

    def put(x, y):
        if 0 <= x < N and 0 <= y < N:
            img[y][x] = 1

    for px, py in ((2, 2), (17, 2), (2, 17), (17, 17)):
        for x in range(px, px + 13):
            put(x, py)
            put(x, py + 12)
        for y in range(py, py + 13):
            put(px, y)
            put(px + 12, y)
    # The path through the pages' middles: 1, 2, 3 across first, else 1, 3, 2 down first.
    centres = [(8, 8), (23, 8), (8, 23), (23, 23)]
    path = [centres[0], centres[1], centres[2], centres[3]] if order == "across" else \
           [centres[0], centres[2], centres[1], centres[3]]
    for (x0, y0), (x1, y1) in zip(path, path[1:]):
        steps = max(abs(x1 - x0), abs(y1 - y0))
        for i in range(steps + 1):
            put(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
    return img


def main():
    dxbmp.write_ico1(os.path.join(here(), "across.ico"), pages("across"))
    dxbmp.write_ico1(os.path.join(here(), "down.ico"), pages("down"))


if __name__ == "__main__":
    main()

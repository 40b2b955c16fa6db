#!/usr/bin/env python3
"""Writes the host's own cursors (the ones tools ask the host's instance for by number).

Plain 32 x 32 one-bit CUR files drawn from simple geometry with the helpers of the polygon
tool's picture script: python3 make_cursors.py (from this folder).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "drawing", "polystar"))
import make_pictures as pic  # noqa: E402


def save(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    # 5: the drawing cursor, a cross with an open centre.
    cross = pic.blank(32, 32)
    pic.line(cross, 15, 2, 15, 12)
    pic.line(cross, 15, 18, 15, 28)
    pic.line(cross, 2, 15, 12, 15)
    pic.line(cross, 18, 15, 28, 15)
    save("draw.cur", pic.cur(cross, 15, 15))
    # 6: picking a point, an arrow with a small square at its tip.
    pick = pic.blank(32, 32)
    pic.polyline(pick, [(0, 0), (0, 16), (4, 12), (8, 20), (10, 19), (6, 11), (11, 11), (0, 0)])
    pic.polyline(pick, [(13, 13), (19, 13), (19, 19), (13, 19), (13, 13)])
    save("pick.cur", pic.cur(pick, 0, 0))
    # 12: busy, an hourglass.
    glass = pic.blank(32, 32)
    pic.polyline(glass, [(8, 3), (23, 3), (16, 15), (23, 28), (8, 28), (15, 15), (8, 3)])
    pic.line(glass, 6, 2, 25, 2)
    pic.line(glass, 6, 29, 25, 29)
    save("busy.cur", pic.cur(glass, 15, 15))


if __name__ == "__main__":
    main()

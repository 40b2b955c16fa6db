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
    # 2: moving a part of a figure, a four-way arrow.
    move = pic.blank(32, 32)
    pic.line(move, 15, 3, 15, 27)
    pic.line(move, 3, 15, 27, 15)
    for (ax, ay, bx, by) in [(15, 3, 11, 7), (15, 3, 19, 7), (15, 27, 11, 23), (15, 27, 19, 23),
                             (3, 15, 7, 11), (3, 15, 7, 19), (27, 15, 23, 11), (27, 15, 23, 19)]:
        pic.line(move, ax, ay, bx, by)
    save("move.cur", pic.cur(move, 15, 15))
    # 13: editing a figure away from its handles, an arrow with a small diamond beside it.
    edit = pic.blank(32, 32)
    pic.polyline(edit, [(0, 0), (0, 16), (4, 12), (8, 20), (10, 19), (6, 11), (11, 11), (0, 0)])
    pic.polyline(edit, [(16, 12), (19, 15), (16, 18), (13, 15), (16, 12)])
    save("edit.cur", pic.cur(edit, 0, 0))


if __name__ == "__main__":
    main()

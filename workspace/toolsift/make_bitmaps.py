#!/usr/bin/env python3
"""Writes the picker's two row bitmaps (1 bit per pixel BMP files).

checkicon.bmp (14 x 12): the check mark of an enabled tool. dxtoolicon.bmp (22 x 14): the
generic picture of a tool file. The marks are palette entry 0 (black: the row's text colour when
drawn), the rest entry 1 (white: the row's background). Remake them with: python3 make_bitmaps.py
(from this folder).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402

CHECK = [
    "..............",
    "............##",
    "...........###",
    "..........###.",
    ".........###..",
    ".##.....###...",
    ".###...###....",
    "..###.###.....",
    "...#####......",
    "....###.......",
    ".....#........",
    "..............",
]

TOOL = [
    "......................",
    "..##################..",
    "..#................#..",
    "..#.####...........#..",
    "..#.#..#...........#..",
    "..#.####...#######.#..",
    "..#................#..",
    "..#.#####..#######.#..",
    "..#................#..",
    "..#.##########.....#..",
    "..#................#..",
    "..##################..",
    "....#............#....",
    "......................",
]


def write(name, rows):
    dxbmp.write_bmp1(os.path.join(HERE, name), [[c == "#" for c in row] for row in rows])


if __name__ == "__main__":
    write("checkicon.bmp", CHECK)
    write("dxtoolicon.bmp", TOOL)

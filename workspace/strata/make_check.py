#!/usr/bin/env python3
"""Writes check.bmp, the check mark of the layer list (1 bit per pixel BMP, 16 x 14).

The mark is palette entry 0 (black: the text colour when drawn), the rest entry 1 (white: the
background colour). Remake it with: python3 make_check.py (from this folder).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402

ROWS = [
    "................",
    "..............##",
    ".............###",
    "............###.",
    "...........###..",
    "..........###...",
    ".##......###....",
    ".###....###.....",
    "..###..###......",
    "...######.......",
    "....####........",
    ".....##.........",
    "................",
    "................",
]


def main():
    dxbmp.write_bmp1(os.path.join(HERE, "check.bmp"), [[c == "#" for c in row] for row in ROWS])


if __name__ == "__main__":
    main()

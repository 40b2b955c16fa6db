#!/usr/bin/env python3
"""Writes the picker's two row bitmaps (1 bit per pixel BMP files).

checkicon.bmp (14 x 12): the check mark of an enabled tool. dxtoolicon.bmp (22 x 14): the
generic picture of a tool file. The marks are palette entry 0 (black: the row's text colour when
drawn), the rest entry 1 (white: the row's background). Remake them with: python3 make_bitmaps.py
(from this folder).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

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
    w, h = len(rows[0]), len(rows)
    row_bytes = ((w + 31) // 32) * 4
    pixels = b""
    for y in reversed(range(h)):
        row = bytearray(row_bytes)
        for x in range(w):
            if rows[y][x] != "#":  # white: bit set
                row[x // 8] |= 0x80 >> (x % 8)
        pixels += bytes(row)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + info + palette + pixels)


if __name__ == "__main__":
    write("checkicon.bmp", CHECK)
    write("dxtoolicon.bmp", TOOL)

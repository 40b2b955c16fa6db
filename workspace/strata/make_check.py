#!/usr/bin/env python3
"""Writes check.bmp, the check mark of the layer list (1 bit per pixel BMP, 16 x 14).

The mark is palette entry 0 (black: the text colour when drawn), the rest entry 1 (white: the
background colour). Remake it with: python3 make_check.py (from this folder).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 16, 14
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
    row_bytes = ((W + 31) // 32) * 4
    pixels = b""
    for y in reversed(range(H)):
        row = bytearray(row_bytes)
        for x in range(W):
            if ROWS[y][x] != "#":  # white: bit set
                row[x // 8] |= 0x80 >> (x % 8)
        pixels += bytes(row)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(os.path.join(HERE, "check.bmp"), "wb") as f:
        f.write(header + info + palette + pixels)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes cube.bmp, the tool's 25 x 17 picture in 16 colours (python3 make_picture.py)."""
import os
import struct

W, H = 25, 17
img = [[15] * W for _ in range(H)]  # white


def line(x0, y0, x1, y1, c=0):
    n = max(abs(x1 - x0), abs(y1 - y0))
    for i in range(n + 1):
        img[y0 + (y1 - y0) * i // n][x0 + (x1 - x0) * i // n] = c


# Front face, back face up and right, and the edges that join them.
for (a, b) in [((4, 5), (15, 5)), ((15, 5), (15, 15)), ((15, 15), (4, 15)), ((4, 15), (4, 5)),
               ((8, 1), (19, 1)), ((19, 1), (19, 11)), ((19, 11), (15, 15)), ((4, 5), (8, 1)),
               ((15, 5), (19, 1))]:
    line(*a, *b)
palette = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
row_bytes = ((W * 4 + 31) // 32) * 4
pixels = b""
for y in range(H - 1, -1, -1):
    row = bytearray(row_bytes)
    for x in range(W):
        row[x // 2] |= img[y][x] << (4 if x % 2 == 0 else 0)
    pixels += bytes(row)
pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
header = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(pixels), 0, 0, 16, 16)
offset = 14 + len(header) + len(pal)
data = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + pal + pixels
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "cube.bmp"), "wb") as f:
    f.write(data)

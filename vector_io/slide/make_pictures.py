#!/usr/bin/env python3
"""Writes the slide palette's buttons: previous, play and next (151 to 153) and the same buttons
pressed (154 to 156), 30 x 35 pixels at 4 bits a pixel: python3 make_pictures.py (from this
folder).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402

W, H = 30, 35
BLACK, GREY, DARK, WHITE = 0, 7, 8, 15


def triangle(img, x0, x1, cy, half, right, dx, dy):
    """A filled triangle pointing left or right, its flat side at x0 (right) or x1 (left)."""
    width = x1 - x0
    for i in range(width + 1):
        reach = half * (width - i) // width if right else half * i // width
        x = x0 + i
        for y in range(cy - reach, cy + reach + 1):
            img[y + dy][x + dx] = BLACK


def button(kind, pressed):
    img = [[GREY] * W for _ in range(H)]
    for x in range(W):
        img[0][x] = img[H - 1][x] = BLACK
    for y in range(H):
        img[y][0] = img[y][W - 1] = BLACK
    light, shade = (DARK, WHITE) if pressed else (WHITE, DARK)
    for x in range(1, W - 1):
        img[1][x] = light
        img[H - 2][x] = shade
    for y in range(1, H - 1):
        img[y][1] = light
        img[y][W - 2] = shade
    d = 1 if pressed else 0
    cy = H // 2
    if kind == "previous":
        for y in range(cy - 7, cy + 8):
            img[y + d][8 + d] = img[y + d][9 + d] = BLACK
        triangle(img, 10, 20, cy, 7, False, d, d)
    elif kind == "play":
        triangle(img, 10, 20, cy, 8, True, d, d)
    else:
        triangle(img, 9, 19, cy, 7, True, d, d)
        for y in range(cy - 7, cy + 8):
            img[y + d][20 + d] = img[y + d][21 + d] = BLACK
    return img


def main():
    for i, kind in enumerate(["previous", "play", "next"]):
        dxbmp.write_bmp4(os.path.join(HERE, "button%d.bmp" % (151 + i)), button(kind, False))
        dxbmp.write_bmp4(os.path.join(HERE, "button%d.bmp" % (154 + i)), button(kind, True))


if __name__ == "__main__":
    main()

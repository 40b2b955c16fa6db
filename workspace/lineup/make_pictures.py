#!/usr/bin/env python3
"""Writes the seven palette pictures of the alignment tool (1 bit per pixel BMP, 20 x 20).

Each picture shows three bars lined up the way its cell aligns them, with a guide line through
the edge or centre they share. Remake them with: python3 make_pictures.py (from this folder).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "pictures"))
import dxbmp  # noqa: E402  (the tree's one bitmap writer)
W = H = 20


def blank():
    return [[0] * W for _ in range(H)]


def bar(img, x0, y0, x1, y1):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if 0 <= x < W and 0 <= y < H:
                img[y][x] = 1


def dotted_v(img, x):
    for y in range(0, H, 2):
        img[y][x] = 1


def dotted_h(img, y):
    for x in range(0, W, 2):
        img[y][x] = 1


def write_bmp(path, img):
    dxbmp.write_bmp1(path, img)

def horizontal(kind):
    img = blank()
    widths = [12, 6, 9]
    for i, w in enumerate(widths):
        y = 3 + i * 5
        if kind == "left":
            x0 = 3
        elif kind == "right":
            x0 = 16 - w
        else:
            x0 = 10 - w // 2
        bar(img, x0, y, x0 + w, y + 2)
    dotted_v(img, {"left": 3, "right": 16, "center": 10}[kind])
    return img


def vertical(kind):
    img = blank()
    heights = [12, 6, 9]
    for i, h in enumerate(heights):
        x = 3 + i * 5
        if kind == "top":
            y0 = 3
        elif kind == "bottom":
            y0 = 16 - h
        else:
            y0 = 10 - h // 2
        bar(img, x, y0, x + 2, y0 + h)
    dotted_h(img, {"top": 3, "bottom": 16, "center": 10}[kind])
    return img


def both_centres():
    img = blank()
    bar(img, 4, 4, 15, 15)
    for y in range(6, 14):
        for x in range(6, 14):
            img[y][x] = 0
    bar(img, 8, 8, 11, 11)
    dotted_v(img, 10)
    dotted_h(img, 10)
    return img


PICTURES = {
    "left.bmp": horizontal("left"),
    "hcenter.bmp": horizontal("center"),
    "right.bmp": horizontal("right"),
    "center.bmp": both_centres(),
    "top.bmp": vertical("top"),
    "vcenter.bmp": vertical("center"),
    "bottom.bmp": vertical("bottom"),
}

if __name__ == "__main__":
    for name, img in PICTURES.items():
        write_bmp(os.path.join(HERE, name), img)

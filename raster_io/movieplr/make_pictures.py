#!/usr/bin/env python3
"""Writes the movie tool's bitmaps (python3 make_pictures.py): the tool's 25 x 17 icon (1), the
controller bar's 16 x 16 buttons (100 play, 101 step back, 102 step forward, 103 volume, 104 the
size box) and the grow box, normal (105) and pressed (106)."""
import os
import sys


def dxbmp_dir(script):
    d = os.path.dirname(os.path.abspath(script))
    while not os.path.isdir(os.path.join(d, "tools", "pictures")):
        d = os.path.dirname(d)
    return os.path.join(d, "tools", "pictures")


sys.path.insert(0, dxbmp_dir(__file__))
from dxbmp import write_bmp4  # noqa: E402

BLACK, GREY, LIGHT, WHITE, DARKBLUE = 0, 8, 7, 15, 4


def canvas(w, h, c=LIGHT):
    return [[c] * w for _ in range(h)]


def box(img, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = c


def frame(img, x0, y0, x1, y1, c):
    for x in range(x0, x1 + 1):
        img[y0][x] = img[y1][x] = c
    for y in range(y0, y1 + 1):
        img[y][x0] = img[y][x1] = c


def triangle(img, x0, y0, height, right=True, c=BLACK):
    for i in range(height):
        n = min(i, height - 1 - i)
        for k in range(n + 1):
            img[y0 + i][x0 + k if right else x0 - k] = c


def save(name, img):
    write_bmp4(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), img)


# The tool icon: a film frame with its sprocket holes and a play triangle.
icon = canvas(25, 17, WHITE)
frame(icon, 2, 1, 22, 15, BLACK)
for x in range(4, 22, 3):
    icon[2][x] = icon[14][x] = BLACK
box(icon, 4, 4, 20, 12, DARKBLUE)
triangle(icon, 10, 5, 7, True, WHITE)
save("movie.bmp", icon)

play = canvas(16, 16)
triangle(play, 5, 3, 10)
save("play.bmp", play)

back = canvas(16, 16)
triangle(back, 9, 4, 8, False)
box(back, 10, 4, 11, 11, BLACK)
save("stepback.bmp", back)

forward = canvas(16, 16)
triangle(forward, 6, 4, 8, True)
box(forward, 4, 4, 5, 11, BLACK)
save("stepforward.bmp", forward)

volume = canvas(16, 16)
box(volume, 3, 6, 5, 9, BLACK)
for i in range(4):
    box(volume, 6 + i, 5 - i, 6 + i, 10 + i, BLACK)
save("volume.bmp", volume)


def size_box(pressed):
    img = canvas(16, 16, GREY if pressed else LIGHT)
    frame(img, 2, 2, 9, 9, BLACK)
    frame(img, 5, 5, 13, 13, BLACK)
    box(img, 6, 6, 12, 12, WHITE if not pressed else LIGHT)
    return img


save("sizebox.bmp", size_box(False))
save("grow.bmp", size_box(False))
save("growpressed.bmp", size_box(True))

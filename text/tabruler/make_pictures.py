#!/usr/bin/env python3
"""Writes the text ruler's pictures: the fourteen buttons, the default-stop tick and the four
tab markers, as plain one-bit BMP files drawn from simple geometry with the helpers of the
polygon tool's picture script: python3 make_pictures.py (from this folder).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "drawing", "polystar"))
import make_pictures as pic  # noqa: E402


def frame(img):
    h, w = len(img), len(img[0])
    pic.polyline(img, [(0, 0), (w - 1, 0), (w - 1, h - 1), (0, h - 1), (0, 0)])


def marker(img, kind, cx, base):
    """A tab-stop sign: the stem at cx from `base` up, the foot showing the kind."""
    pic.line(img, cx, base, cx, base - 7)
    if kind == 0:    # left: foot to the right
        pic.line(img, cx, base, cx + 5, base)
    elif kind == 1:  # center: foot both ways
        pic.line(img, cx - 4, base, cx + 4, base)
    elif kind == 2:  # right: foot to the left
        pic.line(img, cx - 5, base, cx, base)
    else:            # decimal: both ways and a dot
        pic.line(img, cx - 4, base, cx + 4, base)
        img[base - 4][cx + 3] = 1
        img[base - 3][cx + 3] = 1


def lines(img, gap, x0=4, x1=None):
    x1 = x1 if x1 is not None else len(img[0]) - 5
    y = 3
    while y < len(img) - 2:
        pic.line(img, x0, y, x1, y)
        y += gap


def justify(img, kind):
    w = len(img[0])
    widths = [16, 11, 16, 8]
    for i, lw in enumerate(widths):
        y = 3 + 3 * i
        if kind == "left":
            a = 5
        elif kind == "center":
            a = (w - lw) // 2
        elif kind == "right":
            a = w - 5 - lw
        else:
            a, lw = 5, w - 10
        pic.line(img, a, y, a + lw, y)


def save(name, img):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(pic.bmp(img))


def main():
    for k in range(4):  # 1-4: new Left, Center, Right, Decimal stops
        b = pic.blank(26, 15)
        frame(b)
        marker(b, k, 13, 11)
        save("button%02d.bmp" % (k + 1), b)
    for i, gap in enumerate((2, 3, 4)):  # 5-7: spacing 1, 1.5, 2
        b = pic.blank(26, 15)
        frame(b)
        lines(b, gap + 1)
        save("button%02d.bmp" % (5 + i), b)
    for i, up in enumerate((False, True)):  # 8, 9: less, more spacing
        b = pic.blank(15, 15)
        frame(b)
        if up:
            pic.polyline(b, [(3, 10), (7, 4), (11, 10)])
        else:
            pic.polyline(b, [(3, 4), (7, 10), (11, 4)])
        save("button%02d.bmp" % (8 + i), b)
    for i, kind in enumerate(("left", "center", "right", "full")):  # 10-13
        b = pic.blank(26, 15)
        frame(b)
        justify(b, kind)
        save("button%02d.bmp" % (10 + i), b)
    b = pic.blank(90, 15)  # 14: Align, a ruler over a text line
    frame(b)
    pic.line(b, 6, 4, 83, 4)
    for x in range(6, 84, 7):
        pic.line(b, x, 4, x, 6)
    for x in range(10, 80, 5):
        pic.line(b, x, 10, x + 3, 10)
    save("button14.bmp", b)
    t = pic.blank(5, 3)  # 16: the default stop
    pic.line(t, 2, 0, 2, 2)
    pic.line(t, 0, 2, 4, 2)
    save("tick.bmp", t)
    for k in range(4):  # 21-24: markers, the hot spot 11 pixels from the left
        m = pic.blank(22, 18)
        marker(m, k, 11, 14)
        save("marker%d.bmp" % (k + 1), m)


if __name__ == "__main__":
    main()

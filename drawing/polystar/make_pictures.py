#!/usr/bin/env python3
"""Writes the pictures of the polygon, mover, point-rotate and split tools.

The pictures are plain Windows files (BMP, ICO, CUR, 1 bit per pixel) drawn from simple
geometry, so they can be remade at any time: python3 make_pictures.py (from this folder).
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DRAWING = os.path.dirname(HERE)


def blank(w, h, value=0):
    return [[value] * w for _ in range(h)]


def line(img, x0, y0, x1, y1, value=1):
    steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
    for i in range(steps + 1):
        t = i / steps
        x = round(x0 + (x1 - x0) * t)
        y = round(y0 + (y1 - y0) * t)
        if 0 <= y < len(img) and 0 <= x < len(img[0]):
            img[y][x] = value


def polyline(img, pts, value=1):
    for a, b in zip(pts, pts[1:]):
        line(img, a[0], a[1], b[0], b[1], value)


def ngon(cx, cy, r, n, start=-math.pi / 2, step=1):
    return [(cx + r * math.cos(start + 2 * math.pi * ((j * step) % n) / n),
             cy + r * math.sin(start + 2 * math.pi * ((j * step) % n) / n)) for j in range(n + 1)]


def star_outline(cx, cy, r, n, inner):
    pts = []
    for j in range(n):
        a = -math.pi / 2 + 2 * math.pi * j / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        a += math.pi / n
        pts.append((cx + inner * math.cos(a), cy + inner * math.sin(a)))
    pts.append(pts[0])
    return pts


def rows_1bpp(img, ink_bit):
    """Bottom-up rows, 4-byte aligned; ink pixels get ink_bit."""
    w = len(img[0])
    stride = ((w + 31) // 32) * 4
    out = b""
    for row in reversed(img):
        bits = bytearray(stride)
        for x, v in enumerate(row):
            bit = ink_bit if v else 1 - ink_bit
            if bit:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def bmp(img):
    """Black ink on white, palette entry 0 black, 1 white (SRCAND keeps the ink)."""
    w, h = len(img[0]), len(img)
    bits = rows_1bpp(img, 0)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, len(bits), 0, 0, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    body = info + palette + bits
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, 14 + 40 + 8) + body


def icon_image(img):
    """XOR image with ink black, AND mask opaque everywhere."""
    w, h = len(img[0]), len(img)
    xor = rows_1bpp(img, 0)
    mask = rows_1bpp(blank(w, h), 1)  # all zero bits: opaque
    mask = bytes(len(mask))
    info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return info + palette + xor + mask


def cursor_image(img):
    """Cursor: ink black, the rest transparent (AND 1, XOR 0)."""
    w, h = len(img[0]), len(img)
    stride = ((w + 31) // 32) * 4
    xor = bytes(stride * h)  # black where the mask is clear, nothing elsewhere
    mask = rows_1bpp(img, 0)  # ink pixels 0 (draw), others 1 (transparent)
    info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return info + palette + xor + mask


def ico(img):
    data = icon_image(img)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 2, 0, 1, 1, len(data), 22) + data


def cur(img, hx, hy):
    data = cursor_image(img)
    return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 2, 0, hx, hy, len(data), 22) + data


def write(folder, name, data):
    with open(os.path.join(DRAWING, folder, name), "wb") as f:
        f.write(data)


def main():
    # Preset buttons of the polygon dialog: 3 to 8 sides; of the star dialog: 5 to 8 points.
    for n in range(3, 9):
        img = blank(32, 32)
        polyline(img, ngon(15.5, 16.5, 12, n))
        write("polystar", "ngon%d.ico" % n, ico(img))
    for n in range(5, 9):
        img = blank(32, 32)
        inner = 12 * math.cos(2 * math.pi / n) / math.cos(math.pi / n) if n > 4 else 1.5
        polyline(img, star_outline(15.5, 16.5, 12, n, max(inner, 4)))
        write("polystar", "star%d.ico" % n, ico(img))
    # Mode pictures: Frame, Spokes, Wheel; Star Outline, Star.
    # 32 x 20 pixels: they sit between the presets and the radio buttons.
    frame = blank(32, 20)
    polyline(frame, ngon(16, 10.5, 9, 5))
    spokes = blank(32, 20)
    for x, y in ngon(16, 10.5, 9, 5)[:5]:
        line(spokes, 16, 10.5, x, y)
    wheel = blank(32, 20)
    polyline(wheel, ngon(16, 10.5, 9, 5))
    for x, y in ngon(16, 10.5, 9, 5)[:5]:
        line(wheel, 16, 10.5, x, y)
    outline = blank(32, 20)
    polyline(outline, star_outline(16, 10.5, 9, 5, 9 * 0.382))
    star = blank(32, 20)
    polyline(star, ngon(16, 10.5, 9, 5, step=2))
    write("polystar", "frame.bmp", bmp(frame))
    write("polystar", "spokes.bmp", bmp(spokes))
    write("polystar", "wheel.bmp", bmp(wheel))
    write("polystar", "outline.bmp", bmp(outline))
    write("polystar", "star.bmp", bmp(star))

    # Mover: a four-way arrow.
    mv = blank(32, 32)
    line(mv, 15, 2, 15, 28)
    line(mv, 2, 15, 28, 15)
    for d in range(1, 5):
        line(mv, 15 - d, 2 + d, 15 + d, 2 + d)
        line(mv, 15 - d, 28 - d, 15 + d, 28 - d)
        line(mv, 2 + d, 15 - d, 2 + d, 15 + d)
        line(mv, 28 - d, 15 - d, 28 - d, 15 + d)
    write("mover", "mover.cur", cur(mv, 15, 15))
    # Point rotate: a cross hair with a turning arrow.
    pr = blank(32, 32)
    line(pr, 15, 9, 15, 21)
    line(pr, 9, 15, 21, 15)
    arc = [(15 + 11 * math.cos(a / 10), 15 + 11 * math.sin(a / 10)) for a in range(-30, 32)]
    polyline(pr, arc)
    line(pr, arc[-1][0], arc[-1][1], arc[-1][0] + 4, arc[-1][1] - 1)
    line(pr, arc[-1][0], arc[-1][1], arc[-1][0] + 1, arc[-1][1] - 4)
    write("pivoter", "pivoter.cur", cur(pr, 15, 15))
    # Split: an arrow (not over a path) and a knife (over a path that can be cut).
    arrow = blank(32, 32)
    for y in range(0, 16):
        line(arrow, 0, y, y // 1 * 0.6, y)
    line(arrow, 0, 0, 0, 16)
    line(arrow, 0, 0, 10, 10)
    write("cleaver", "noedge.cur", cur(arrow, 0, 0))
    knife = blank(32, 32)
    line(knife, 2, 2, 20, 20)
    line(knife, 3, 2, 21, 20)
    line(knife, 20, 20, 28, 28)
    line(knife, 21, 20, 29, 28)
    line(knife, 2, 2, 2, 5)
    write("cleaver", "onedge.cur", cur(knife, 2, 2))


if __name__ == "__main__":
    main()

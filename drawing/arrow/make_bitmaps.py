# Writes the five basic-shape pictures of the arrowhead manager's buttons (24-bit BMP, 32 x 16):
# a filled triangle, open barbs, a notched head, the tail alone and a dot, each at the left end
# of a short shaft. Run once; the files are checked in.
import math
import struct

W, H = 32, 16


def bmp(name, pixels):
    row = (W * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):
        line = bytearray()
        for x in range(W):
            v = 0 if pixels[y][x] else 255
            line += bytes((v, v, v))
        data += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(name, 'wb') as f:
        f.write(header + info + data)


def blank():
    return [[False] * W for _ in range(H)]


def shaft(p, x0):
    for x in range(x0, W - 2):
        p[8][x] = True


def inside(poly, x, y):
    c = False
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c


def fill(p, poly):
    for y in range(H):
        for x in range(W):
            if inside(poly, x + 0.5, y + 0.5):
                p[y][x] = True


def line(p, a, b):
    n = int(max(abs(b[0] - a[0]), abs(b[1] - a[1]))) + 1
    for i in range(n + 1):
        x = a[0] + (b[0] - a[0]) * i / n
        y = a[1] + (b[1] - a[1]) * i / n
        p[int(round(y))][int(round(x))] = True


tip = (3, 8.5)
p = blank(); fill(p, [tip, (14, 3), (14, 14)]); shaft(p, 13); bmp('shape1.bmp', p)
p = blank(); line(p, (3, 8), (13, 3)); line(p, (3, 8), (13, 13)); shaft(p, 3); bmp('shape2.bmp', p)
p = blank(); fill(p, [tip, (15, 2), (10, 8.5), (15, 15)]); shaft(p, 10); bmp('shape3.bmp', p)
p = blank(); line(p, (3, 2), (3, 14)); line(p, (4, 2), (4, 14)); shaft(p, 3); bmp('tail.bmp', p)
p = blank()
for y in range(H):
    for x in range(W):
        if math.hypot(x + 0.5 - 7, y + 0.5 - 8.5) <= 4.5:
            p[y][x] = True
shaft(p, 7); bmp('dot.bmp', p)

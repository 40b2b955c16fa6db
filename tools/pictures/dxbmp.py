"""Writes the Windows bitmaps the modules' picture scripts draw (dialog pictures, palette cells,
icons): one writer for every script.

- write_bmp1(path, img): 1 bit a pixel, rows of truthy values (ink, black) and falsy ones
  (white); the palette holds black and white, so a set bit is the white background.
- write_bmp4(path, img, palette=PALETTE16): 4 bits a pixel, rows of palette indexes.
- write_ico1(path, img): a 32 x 32 icon of 2 colours, rows of truthy values (black) and falsy
  ones (white), every pixel opaque.

A script finds this module with `sys.path.insert(0, dxbmp_dir(__file__))`, the folder found by
walking up from the script to the tree's `tools/pictures`.
"""
import os
import struct

# The 16 colours of the standard 4-bit palette.
PALETTE16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
             (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
             (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def _write(path, width, height, bits, colours, pixels, pels_per_metre):
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), pels_per_metre,
                       pels_per_metre, len(colours), 0)
    offset = 14 + len(info) + len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(head + info + palette + bytes(pixels))


def write_bmp1(path, img):
    height, width = len(img), len(img[0])
    row_bytes = ((width + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(img):
        packed = bytearray(row_bytes)
        for x, ink in enumerate(row):
            if not ink:  # palette entry 1 is white: set bits are the background
                packed[x // 8] |= 0x80 >> (x % 8)
        pixels += packed
    _write(path, width, height, 1, [(0, 0, 0), (255, 255, 255)], pixels, 2835)


def write_bmp4(path, img, palette=PALETTE16):
    height, width = len(img), len(img[0])
    row_bytes = ((width * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(img):
        packed = bytearray(row_bytes)
        for x, c in enumerate(row):
            packed[x // 2] |= c << (4 if x % 2 == 0 else 0)
        pixels += packed
    _write(path, width, height, 4, palette, pixels, 0)


def write_ico1(path, img):
    n = len(img)
    row_bytes = ((n + 31) // 32) * 4
    xor = bytearray()
    for row in reversed(img):
        packed = bytearray(row_bytes)
        for x, ink in enumerate(row):
            if not ink:  # entry 1 is white
                packed[x // 8] |= 0x80 >> (x % 8)
        xor += packed
    mask = bytes(row_bytes * n)  # every pixel opaque
    palette = struct.pack("<4B4B", 0, 0, 0, 0, 255, 255, 255, 0)
    info = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    image = info + palette + bytes(xor) + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", n, n, 2, 0, 1, 1, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


def dxbmp_dir(script):
    folder = os.path.dirname(os.path.abspath(script))
    while folder != os.path.dirname(folder):
        candidate = os.path.join(folder, "tools", "pictures")
        if os.path.exists(os.path.join(candidate, "dxbmp.py")):
            return candidate
        folder = os.path.dirname(folder)
    raise RuntimeError("tools/pictures not found above " + script)

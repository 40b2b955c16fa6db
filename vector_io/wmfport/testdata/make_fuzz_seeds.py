#!/usr/bin/env python3
"""Writes the seeds of fuzz_wmf (fuzz/corpus/wmf): small metafiles of every record the reader
handles, and the fault shapes its checks are for (record sizes of 0, 2 and past the file, counts
past a record's end, a face name without its NUL, a DIB larger than its record)."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../../fuzz/corpus/wmf")
os.makedirs(out, exist_ok=True)


def rec(function, params=b"", size=None):
    if len(params) % 2:
        params += b"\0"
    words = 3 + len(params) // 2 if size is None else size
    return struct.pack("<IH", words, function) + params


def words(*ws):
    return struct.pack("<%dh" % len(ws), *ws)


def metafile(records, placeable=None, objects=8, max_record=None):
    body = b"".join(records) + rec(0)
    largest = max([3] + [struct.unpack("<I", r[:4])[0] for r in records if len(r) >= 4])
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(body) // 2, objects,
                         largest if max_record is None else max_record, 0)
    data = header + body
    if placeable:
        left, top, right, bottom, units = placeable
        head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, units, 0)
        checksum = 0
        for (w,) in struct.iter_unpack("<H", head):
            checksum ^= w
        data = head + struct.pack("<H", checksum) + data
    return data


def dib(w, h, bits, palette, rows):
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, 0, 0, 0, len(palette), 0)
    return head + b"".join(struct.pack("<I", c) for c in palette) + rows


pen = rec(0x02FA, words(1, 2, 0, 0x00FF, 0))
brush = rec(0x02FC, words(0, 0x7F00, 0x0000, 0))
font = rec(0x02FB, words(-24, 0, 450, 0, 700) + bytes([1, 1, 0, 0, 0, 0, 0, 0]) + b"Liberation Sans".ljust(32, b"\0"))
shapes = [
    pen, brush, font, rec(0x012D, words(0)), rec(0x012D, words(1)), rec(0x012D, words(2)),
    rec(0x0209, words(0x0080, 0)), rec(0x0104, words(7)), rec(0x020B, words(0, 0)), rec(0x020C, words(-200, 200)),
    rec(0x0214, words(10, 10)), rec(0x0213, words(50, 90)),
    rec(0x041B, words(60, 60, 10, 10)), rec(0x0418, words(120, 120, 70, 70)),
    rec(0x061C, words(8, 8, 190, 190, 130, 130)),
    rec(0x0324, words(3, 10, 150, 60, 150, 35, 190)), rec(0x0325, words(2, 0, 0, 200, 200)),
    rec(0x0538, words(2, 3, 3, 100, 0, 140, 0, 120, 30, 100, 40, 140, 40, 120, 70)),
    rec(0x0817, words(0, 100, 100, 200, 200, 200, 0, 0)), rec(0x081A, words(100, 0, 0, 100, 200, 200, 0, 0)),
    rec(0x0830, words(0, 100, 100, 200, 200, 200, 0, 0)),
    rec(0x0521, words(5) + b"hello\0" + words(40, 20)), rec(0x0A32, words(60, 20, 3, 4, 0, 0, 50, 50) + b"abc"),
    rec(0x00F7, words(0x300, 1, 0, 0)), rec(0x0234, words(3)), rec(0x01F0, words(0)), rec(0x012E, words(24)),
]
pattern = rec(0x0142, words(3, 0) + dib(8, 8, 1, [0, 0xFFFFFF], bytes([0xAA, 0, 0, 0, 0x55, 0, 0, 0] * 4)))
old_pattern = rec(0x01F9, words(0, 8, 8, 2) + bytes([1, 1]) + b"\0" * 22 + bytes([0xF0, 0] * 8))
stretch = [rec(0x0F43, words(0x20, 0xCC, 0, 2, 2, 0, 0, 40, 40, 10, 10) + dib(2, 2, bits, pal, rows))
           for bits, pal, rows in [(1, [0, 0xFFFFFF], bytes([0x80, 0, 0, 0, 0x40, 0, 0, 0])),
                                   (4, [0, 0xFF, 0xFF00], bytes([0x12, 0, 0, 0, 0x21, 0, 0, 0])),
                                   (8, [0, 0xFF], bytes([1, 0, 0, 0, 0, 1, 0, 0])),
                                   (24, [], bytes(range(16)))]]

seeds = {
    "shapes.wmf": metafile(shapes),
    "placeable.wmf": metafile(shapes, placeable=(-100, 50, 300, 450, 1440)),
    "patterns.wmf": metafile([pattern, old_pattern, rec(0x012D, words(0)), rec(0x041B, words(60, 60, 10, 10))]),
    "stretchdib.wmf": metafile(stretch),
    "picture.wmf": metafile([rec(0x0201, words(0, 0))]),
    "size0.wmf": metafile([pen, rec(0x0213, words(0, 0), size=0)]),
    "size2.wmf": metafile([pen, rec(0x0213, words(0, 0), size=2)]),
    "pastfile.wmf": metafile([pen, rec(0x0213, words(0, 0), size=5000)]),
    "pastbuffer.wmf": metafile([rec(0x0325, words(2, 0, 0, 9, 9))], max_record=4),
    "counts.wmf": metafile([rec(0x0324, words(400, 1, 2)), rec(0x0538, words(2, 30000, 30000)),
                            rec(0x0521, words(200, 0x6161)), rec(0x0A32, words(0, 0, 90, 0))]),
    "facename.wmf": metafile([rec(0x02FB, words(12, 0, 0, 0, 0) + b"A" * 40), rec(0x0521, words(2) + b"ok" + words(5, 5))]),
    "bigdib.wmf": metafile([rec(0x0F43, words(0x20, 0xCC, 0, 9, 9, 0, 0, 9, 9, 0, 0) + dib(30000, 30000, 24, [], b"\1\2\3"))]),
    "indices.wmf": metafile([rec(0x012D, words(-1)), rec(0x012D, words(99)), rec(0x01F0, words(99)), rec(0x01F0, words(-5))],
                            objects=2),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

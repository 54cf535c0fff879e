#!/usr/bin/env python3
"""make_toolbox_bitmap.py OUT - draws the control's 16x16 toolbox bitmap
(a framed box with a dot: the detector) as a 24-bit BMP."""
import struct
import sys

SIZE = 16
rows = []
for y in range(SIZE):
    row = b""
    for x in range(SIZE):
        edge = x in (1, SIZE - 2) or y in (1, SIZE - 2)
        inside = 1 < x < SIZE - 2 and 1 < y < SIZE - 2
        dot = 5 <= x <= 10 and 5 <= y <= 10
        if dot:
            rgb = (0x20, 0x60, 0xC0)
        elif edge and 1 <= x <= SIZE - 2 and 1 <= y <= SIZE - 2:
            rgb = (0, 0, 0)
        elif inside:
            rgb = (0xFF, 0xFF, 0xFF)
        else:
            rgb = (0xC0, 0xC0, 0xC0)
        row += bytes((rgb[2], rgb[1], rgb[0]))
    rows.append(row)
pixels = b"".join(reversed(rows))  # bottom-up
header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
with open(sys.argv[1], "wb") as out:
    out.write(file_header + header + pixels)

#!/usr/bin/env python3
"""Draws the application icon, a thermometer, and writes DuvantelExample.ico.

The icon holds two images, 32 x 32 and 16 x 16, each with 16 colours (4 bits
per pixel, the standard VGA palette) and an AND mask for the transparent
background, so that it looks the same on every display the program may meet.
The .ico is committed beside this script: the build needs no Python.

Usage: python3 make_icon.py [output.ico]
"""

import math
import os
import struct
import sys

# The standard 16-colour VGA palette, as (red, green, blue), in index order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_RED, SILVER, RED, WHITE = 0, 1, 7, 9, 15
TRANSPARENT = None

# Geometry of each image in pixels; coordinates are of pixel centres, which
# lie at half-integers, so that the shapes come out symmetric.
LAYOUTS = {
    32: dict(
        tube_x=16.0, tube_top=6.0, tube_radius=4.0,    # outer edge of the glass tube
        bulb_x=16.0, bulb_y=25.0, bulb_radius=6.5,     # outer edge of the bulb
        column_top=12.0, column_half_width=2.0,        # red liquid in the tube
        highlight=(13.0, 22.0, 1.0),                   # glint on the bulb
        ticks_x=21, tick_rows=[(4, 5), (7, 3), (10, 5), (13, 3), (16, 5)],
    ),
    16: dict(
        tube_x=7.5, tube_top=3.0, tube_radius=2.0,
        bulb_x=7.5, bulb_y=11.5, bulb_radius=3.5,
        column_top=5.0, column_half_width=1.0,
        highlight=(6.5, 10.5, 0.6),
        ticks_x=10, tick_rows=[(2, 3), (4, 2), (6, 3), (8, 2)],
    ),
}


def tube_distance(layout, x, y):
    """Signed distance from the capsule that forms the tube, negative inside."""
    cx, top = layout["tube_x"], layout["tube_top"]
    bottom = layout["bulb_y"]
    nearest_y = min(max(y, top), bottom)
    return math.hypot(x - cx, y - nearest_y) - layout["tube_radius"]


def bulb_distance(layout, x, y):
    return math.hypot(x - layout["bulb_x"], y - layout["bulb_y"]) - layout["bulb_radius"]


def pixel_colour(layout, px, py):
    """Palette index of one pixel, or TRANSPARENT."""
    x, y = px + 0.5, py + 0.5
    for row, length in layout["tick_rows"]:
        if py == row and layout["ticks_x"] <= px < layout["ticks_x"] + length:
            return BLACK

    outer = min(tube_distance(layout, x, y), bulb_distance(layout, x, y))
    if outer >= 0:
        return TRANSPARENT
    if outer >= -1:
        return BLACK  # one-pixel outline of glass and bulb

    in_bulb = bulb_distance(layout, x, y) < -1
    dx = x - layout["tube_x"]
    in_column = y >= layout["column_top"] and abs(dx) < layout["column_half_width"]
    if in_bulb:
        hx, hy, hr = layout["highlight"]
        if math.hypot(x - hx, y - hy) < hr:
            return WHITE
        # Shade the lower right of the bulb so that it reads as a sphere.
        bx, by, br = layout["bulb_x"], layout["bulb_y"], layout["bulb_radius"]
        if (x - bx) + (y - by) > 0.75 * br:
            return DARK_RED
        return RED
    if in_column:
        # The right edge of the liquid a shade darker, as the bulb's.
        return DARK_RED if dx > layout["column_half_width"] - 1 else RED
    # Empty glass: white, with a grey edge on the right.
    return SILVER if dx > layout["tube_radius"] - 2 else WHITE


def render(size):
    layout = LAYOUTS[size]
    return [[pixel_colour(layout, x, y) for x in range(size)] for y in range(size)]


def row_padded(data):
    """Pads a bitmap row to a multiple of four bytes."""
    return data + b"\0" * (-len(data) % 4)


def icon_image(pixels):
    """One icon image: BITMAPINFOHEADER, palette, XOR bitmap, AND mask."""
    size = len(pixels)
    xor_rows, and_rows = [], []
    for row in reversed(pixels):  # device-independent bitmaps are stored bottom-up
        # A transparent pixel is colour 0 in the XOR bitmap, so that the
        # background shows through unchanged.
        indices = [0 if c is TRANSPARENT else c for c in row]
        xor_rows.append(row_padded(bytes((indices[i] << 4) | indices[i + 1]
                                         for i in range(0, size, 2))))
        mask_bits = [1 if c is TRANSPARENT else 0 for c in row]
        and_rows.append(row_padded(bytes(
            sum(bit << (7 - j) for j, bit in enumerate(mask_bits[i:i + 8]))
            for i in range(0, size, 8))))
    xor_bitmap, and_mask = b"".join(xor_rows), b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0,
                         len(xor_bitmap) + len(and_mask), 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + xor_bitmap + and_mask


def icon_file(sizes):
    images = [icon_image(render(size)) for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "DuvantelExample.ico")
    with open(target, "wb") as out:
        out.write(icon_file([32, 16]))


if __name__ == "__main__":
    main()

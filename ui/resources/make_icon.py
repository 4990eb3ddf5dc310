#!/usr/bin/python3
"""Draws Bravik's icon (a download arrow onto a chip, on a blue tile) and writes
icon_16.png ... icon_256.png and bravik.ico (16, 32, 48 and 256 px, 32-bit colour with alpha)
beside this script. Standard library only; the outputs are committed, so the build never runs it.
Usage: ui/resources/make_icon.py"""

import os
import struct
import zlib

SIZES = (16, 32, 48, 256)
HERE = os.path.dirname(os.path.abspath(__file__))


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def shade(x, y):
    """Colour (r, g, b, a) in 0..1 of the point (x, y) of the unit square, or None if empty."""
    if not inside_rounded_rect(x, y, 0.04, 0.04, 0.96, 0.96, 0.2):
        return None
    # Arrow: a shaft and a head pointing down at the chip.
    if inside_rounded_rect(x, y, 0.41, 0.14, 0.59, 0.50, 0.03) or \
            inside_triangle(x, y, (0.22, 0.44), (0.78, 0.44), (0.50, 0.70)):
        return (1.0, 1.0, 1.0, 1.0)
    # Chip: a dark body with light pins on its top edge.
    if inside_rounded_rect(x, y, 0.20, 0.74, 0.80, 0.86, 0.03):
        return (0.10, 0.13, 0.20, 1.0)
    for pin in (0.27, 0.41, 0.55, 0.69):
        if pin <= x <= pin + 0.04 and 0.70 <= y <= 0.74:
            return (0.85, 0.88, 0.95, 1.0)
    # Tile: a vertical blue gradient, a little darker at the edge.
    t = (y - 0.04) / 0.92
    top, bottom = (0.20, 0.56, 0.98), (0.09, 0.29, 0.70)
    colour = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
    if not inside_rounded_rect(x, y, 0.07, 0.07, 0.93, 0.93, 0.17):
        colour = tuple(c * 0.75 for c in colour)
    return colour + (1.0,)


def render(size):
    """RGBA rows of the icon at `size` pixels, 6 x 6 samples per pixel, straight alpha."""
    samples = 6
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    c = shade((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                row.append((round(255 * r / a), round(255 * g / a), round(255 * b / a),
                            round(255 * a / samples ** 2)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(rows):
    """A 32-bit icon bitmap: header with doubled height, BGRA rows bottom-up, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def main():
    images = []
    for size in SIZES:
        rows = render(size)
        encoded = png(rows)
        with open(os.path.join(HERE, f"icon_{size}.png"), "wb") as out:
            out.write(encoded)
        # The large image as PNG (as Windows expects), the small ones as bitmaps.
        images.append((size, encoded if size >= 256 else dib(rows)))
    icon = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        icon += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    icon += b"".join(data for _, data in images)
    with open(os.path.join(HERE, "bravik.ico"), "wb") as out:
        out.write(icon)


if __name__ == "__main__":
    main()

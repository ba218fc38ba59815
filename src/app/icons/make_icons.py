#!/usr/bin/env python3
"""Draws the program's two 32x32, 16-colour icons and writes them as .ico files.

window.ico: a megaphone with sound waves, the window's icon and the picture in its corner.
main.ico:   a speech bubble with lines of text, the program's main icon (task bar, Explorer).
halvane-announcer-N.png: the main icon at 16, 32 and 48 pixels for Linux desktops' icon theme.
Run it again after changing a drawing; the files are committed beside it.
"""
import math
import struct
import sys
import zlib

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, NAVY, SILVER, GRAY, RED, YELLOW, BLUE, WHITE = 0, 1, 4, 7, 8, 9, 11, 12, 15
SIZE = 32


def blank():
    return [[None] * SIZE for _ in range(SIZE)]


def fill(img, inside, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if inside(x + 0.5, y + 0.5):
                img[y][x] = colour


def outline(img, inside, colour):
    """Colours the pixels of a shape that touch its outside."""
    shape = [[inside(x + 0.5, y + 0.5) for x in range(SIZE)] for y in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if shape[y][x] and any(not (0 <= y + dy < SIZE and 0 <= x + dx < SIZE) or not shape[y + dy][x + dx]
                                   for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                img[y][x] = colour


def megaphone():
    img = blank()

    def horn(x, y):
        if not 5 <= x <= 21:
            return False
        half = 3 + (x - 5) * (10 - 3) / 16  # widens from the mouthpiece to the bell
        return abs(y - 16) <= half

    fill(img, horn, BLUE)
    outline(img, horn, NAVY)
    fill(img, lambda x, y: 2 <= x <= 6 and 13 <= y <= 19, GRAY)          # mouthpiece
    outline(img, lambda x, y: 2 <= x <= 6 and 13 <= y <= 19, BLACK)
    fill(img, lambda x, y: 9 <= x <= 12 and 20 <= y <= 27, MAROON)       # handle
    for radius in (5, 9):                                                 # sound waves
        fill(img, lambda x, y, r=radius: abs(math.hypot(x - 21, y - 16) - r) <= 0.8 and x > 22
             and abs(y - 16) < r * 0.8, YELLOW)
    return img


def bubble():
    img = blank()

    def body(x, y):
        cx, cy, rx, ry = 16, 13, 14, 10
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1

    def tail(x, y):
        return 20 <= y <= 30 and 6 <= x <= 14 and x - 6 <= (30 - y) * 0.8 and x >= 6 + (y - 20) * 0.1

    fill(img, lambda x, y: body(x, y) or tail(x, y), WHITE)
    outline(img, lambda x, y: body(x, y) or tail(x, y), BLACK)
    for row, (left, right) in zip((8, 12, 16), ((8, 24), (6, 26), (9, 20))):
        fill(img, lambda x, y, r=row, a=left, b=right: r <= y <= r + 1.5 and a <= x <= b, RED if row == 8 else NAVY)
    return img


def ico(img):
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = img[y]
        for x in range(0, SIZE, 2):
            hi, lo = (row[x] or 0), (row[x + 1] or 0)
            xor.append((hi << 4) | lo)
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        mask += struct.pack(">I", bits)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22) + image


def png(img, size):
    """An RGBA PNG of the drawing at `size` pixels (nearest neighbour, so it stays crisp)."""
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # no filter
        for x in range(size):
            colour = img[y * SIZE // size][x * SIZE // size]
            rows += bytes(PALETTE[colour]) + b"\xff" if colour is not None else b"\0\0\0\0"

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, picture in (("window.ico", megaphone()), ("main.ico", bubble())):
        with open(f"{folder}/{name}", "wb") as out:
            out.write(ico(picture))
    for size in (16, 32, 48):
        with open(f"{folder}/halvane-announcer-{size}.png", "wb") as out:
            out.write(png(bubble(), size))

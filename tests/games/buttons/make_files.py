#!/usr/bin/env python3
"""Writes the pictures of this game (src/*.png) and the screenshot the game must show at its end
(screenshot.png). Every state picture of the buttons is a solid colour, so the expected screen is a few
rectangles: ok back on its normal picture (the pointer came and went while its clicked picture played),
r1 normal and r2 pressed (r2 holds the group's selection), hold pressed (the left button is still held
on it). The list box has no alpha, so it draws nothing. Run it from this folder; it needs nothing
beyond Python's standard library."""
import struct
import zlib


def png(path, w, h, pixels):
    """pixels[y][x] = (r, g, b)."""
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def solid(w, h, c):
    return [[c] * w for _ in range(h)]


W, H = 200, 100
BG = (0x20, 0x20, 0x20)
PICS = {"bn": (0, 0, 200), "bh": (255, 255, 0), "bp": (200, 0, 0), "bc": (255, 0, 255)}
for name, c in PICS.items():
    png("src/%s.png" % name, 20, 10, solid(20, 10, c))

screen = solid(W, H, BG)
def put(x0, y0, name):
    for y in range(y0, y0 + 10):
        for x in range(x0, x0 + 20):
            screen[y][x] = PICS[name]
put(10, 10, "bn")
put(10, 40, "bn")
put(40, 40, "bp")
put(70, 10, "bp")
png("screenshot.png", W, H, screen)

#!/usr/bin/env python3
"""Writes the pictures of this game (src/*.png) and the screenshot the game must show at its end
(screenshot.png): the preview menu at (10, 10) with item a hovered (its hover picture and its hover
overlay), items b and c back on their normal pictures. Every picture is a solid colour, so the expected
screen is a few rectangles. Run it from this folder; it needs nothing beyond Python's standard library."""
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


W, H = 120, 50
BG = (0x20, 0x20, 0x20)
PICS = {
    "na": (20, 10, (0, 0, 200)), "nb": (20, 10, (0, 200, 0)), "nc": (20, 10, (200, 0, 0)),
    "hv": (20, 10, (255, 255, 0)), "cb": (20, 10, (255, 0, 255)), "ov": (10, 5, (255, 255, 255)),
}
for name, (w, h, c) in PICS.items():
    png("src/%s.png" % name, w, h, solid(w, h, c))

screen = solid(W, H, BG)
def put(x0, y0, name):
    w, h, c = PICS[name]
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            screen[y][x] = c
# Menu at (10, 10); items at (0, 0), (30, 0), (60, 0); item a's overlay at (0, 20).
put(10, 10, "hv")
put(40, 10, "nb")
put(70, 10, "nc")
put(10, 30, "ov")
png("screenshot.png", W, H, screen)

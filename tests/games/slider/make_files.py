#!/usr/bin/env python3
"""Writes the pictures of this game (src/*.png) and the screenshot it must end with (screenshot.png).
Every part is one solid colour per cell, drawn opaque (blend 255), so the expected screen is the parts'
rectangles as the slider geometry places them:
  horizontal: width = bar + thumb + 2 * button, height = the tallest part; the bar starts at
              left + button + thumb // 2, the thumb at left + button + ThumbPos, the buttons at both
              ends, each centred vertically (integer halves);
  vertical:   the same across; a scroll bar's values grow downwards: thumb at top + button + ThumbPos;
  ThumbPos = round((value - min) / (max - min) * bar length).
Run it from this folder; it needs nothing beyond Python's standard library."""
import struct
import zlib


def png(path, w, h, pixel):
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


NAVY, BLUE = (0, 0, 128), (0, 0, 255)
THUMB = [(200, 200, 200), (255, 255, 0), (255, 0, 0)]
BUTTON = [(0, 128, 0), (0, 192, 0), (0, 255, 0), (128, 0, 128), (192, 0, 192), (255, 0, 255)]
png("src/bar.png", 200, 6, lambda x, y: NAVY if x < 100 else BLUE)
png("src/vbar.png", 12, 100, lambda x, y: NAVY if x < 6 else BLUE)
png("src/thumb.png", 30, 10, lambda x, y: THUMB[x // 10])
png("src/btn.png", 48, 8, lambda x, y: BUTTON[x // 8])

W, H = 200, 160
screen = [[(0, 0, 0)] * W for _ in range(H)]


def rect(x, y, w, h, c):
    for j in range(y, y + h):
        for i in range(x, x + w):
            screen[j][i] = c


def horizontal(left, top, value):
    height = 10  # max(6, 10, 8)
    rect(left + 8 + 5, top + (height - 6) // 2, 100, 6, NAVY)
    rect(left, top + (height - 8) // 2, 8, 8, BUTTON[0])
    rect(left + 126 - 8, top + (height - 8) // 2, 8, 8, BUTTON[3])
    rect(left + 8 + round(value / 100 * 100), top, 10, 10, THUMB[0])


horizontal(20, 20, 80)  # the slider
horizontal(20, 50, 20)  # the horizontal scroll bar
# The vertical scroll bar at (170, 10): 10 wide, 100 + 10 + 16 high.
rect(170 + (10 - 6) // 2, 10 + 8 + 5, 6, 100, NAVY)
rect(170 + 1, 10, 8, 8, BUTTON[0])
rect(170 + 1, 10 + 126 - 8, 8, 8, BUTTON[3])
rect(170, 10 + 8 + round(20 / 100 * 100), 10, 10, THUMB[0])

raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in screen)
with open("screenshot.png", "wb") as f:
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

#!/usr/bin/env python3
"""Writes the gauge picture (src/gauge.png: two 10 x 4 cells, the filled bar and the trail, each with
its own colour per pixel) and the screenshot the game must end with (screenshot.png).
The rules the expected pixels follow:
  filled length = round(length * (Shown - Min) / (Max - Min)), trail length = round(length * Trail / R)
  (round half to even); the cells repeat over the whole gauge from its top-left corner; a horizontal
  gauge fills from the left with the trail after the fill, a vertical one from the bottom with the
  trail above; Reverse fills from the right (from the top) with the whole picture mirrored about the
  gauge's centre.
  A drop of the value shows the new value filled and the difference as trail until Duration has
  passed; a rise grows Shown by (Max - Min) / Delay * 16 per 16 ms frame, cut to whole values.
Run it from this folder; it needs nothing beyond Python's standard library."""
import struct
import zlib


def write_png(path, w, h, pixel):
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def cell(c, x, y):
    return (100 + 10 * x, 20 * y, 0) if c == 0 else (0, 100 + 10 * x, 50 + 20 * y)


write_png("src/gauge.png", 20, 4, lambda x, y: cell(x // 10, x % 10, y))

W, H = 200, 120
screen = [[(0, 0, 0)] * W for _ in range(H)]


def put(x, y, c):
    screen[y][x] = c


def horizontal(left, top, fill, trail, reverse=False, length=100):
    for x in range(length):
        u = length - 1 - x if reverse else x  # the unmirrored column
        for y in range(4):
            if u < fill:
                put(left + x, top + y, cell(0, u % 10, y))
            elif u < fill + trail:
                put(left + x, top + y, cell(1, u % 10, y))


def vertical(left, top, fill, length, reverse=False):
    for y in range(length):
        # Rows count from the bottom (from the top when reversed, mirrored).
        from_end = y if reverse else length - 1 - y
        u = length - 1 - y if reverse else y  # the unmirrored row
        if from_end < fill:
            for x in range(10):
                put(left + x, top + y, cell(0, x, u % 4))


horizontal(10, 10, round(100 * (80 - 50) / 100), 0)          # g1: Min 50, Max 150, value 80
horizontal(10, 20, 25, 0, reverse=True)                        # g2: reversed, 25 of 100
vertical(130, 10, round(40 * 50 / 100), 40)                    # g3: 50 of 100 on 40 rows
vertical(150, 10, round(40 * 3 / 10), 40, reverse=True)        # g4: 3 of 10, reversed
horizontal(10, 30, 30, 0)                                      # g5: dropped to 30 long ago
horizontal(10, 40, 30, 50)                                     # g6: dropped from 80 to 30 just now
horizontal(10, 50, round(100 * int(1.6 * 7) / 100), 0)         # g7: rising from 0 for 7 frames
horizontal(10, 60, 100, 0)                                     # g8: Min 50, Max 150, value 150
for y in range(100, 110):                                      # the box that is clicked
    for x in range(10, 30):
        put(x, y, (0x40, 0x40, 0x40))

raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in screen)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open("screenshot.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

# vars.txt: g5 reads as playing in frame 1 (made with value 80: the rise ends at the first update, as
# Delay is still 0) and from the first click (frame 5, read after the handler) until its trail is gone:
# the trail waits 32 updates (500 ms, frames 5-36), then shrinks by 1.6 per frame and is below 1 after
# the 31st step (frame 67, read before that frame's update): 1 + 63 = 64 frames.

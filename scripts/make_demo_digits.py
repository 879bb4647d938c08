#!/usr/bin/env python3
"""Draws the demo's picture-font sheet demo/digits.png: the ten digits in cells of 12 x 16 pixels, five
to a row, each a 5 x 7 dot shape at twice its size with a gold gradient and a dark outline. A
picture-font label cuts its glyphs from this sheet. Run it after a change: scripts/make_demo_digits.py"""
import os
import struct
import zlib

DIGITS = [
    ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
]
CW, CH, COLS = 12, 16, 5


def png(path, w, h, rgba):
    raw = b"".join(b"\x00" + bytes(v for p in rgba[y * w:(y + 1) * w] for v in p) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ink(d, x, y):
    """The dot shape of digit d at twice its size, placed at (1, 1) of its cell."""
    gx, gy = (x - 1) // 2, (y - 1) // 2
    return 0 <= gx < 5 and 0 <= gy < 7 and x >= 1 and y >= 1 and DIGITS[d][gy][gx] == "1"


def main():
    w, h = CW * COLS, CH * 2
    px = []
    for y in range(h):
        for x in range(w):
            d = (y // CH) * COLS + x // CW
            cx, cy = x % CW, y % CH
            if ink(d, cx, cy):
                t = cy / CH
                px.append((255, int(230 - 90 * t), int(120 - 100 * t), 255))
            elif any(ink(d, cx + dx, cy + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                px.append((40, 16, 0, 255))
            else:
                px.append((0, 0, 0, 0))
    png(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo", "digits.png"), w, h, px)


if __name__ == "__main__":
    main()

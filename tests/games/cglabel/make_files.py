#!/usr/bin/env python3
"""Writes the glyph sheet of this game (src/digits.png) and the screenshot the game must show
(screenshot.png), worked out from the rules of picture-font labels alone:
  - the sheet is cut into cells of GlyphWidth x GlyphHeight, numbered row by row; a character's cell
    is its position in MapText (counted in bytes from 1) minus 1; characters missing from the map
    leave a gap of one cell width;
  - each line starts at the label's left, moved by (Width - n x GlyphWidth) div 2 when centred; lines
    are GlyphHeight + LineSpace apart; Width is GlyphWidth x the longest line's character count;
  - a cell is drawn through the sheet's mask at alpha 255: mask 255 copies the sheet's pixel, mask 0
    leaves the screen as it was.
Run it from this folder; it needs nothing beyond Python's standard library."""
import struct
import zlib


def png(path, w, h, pixels, alpha=False):
    raw = b""
    for row in pixels:
        raw += b"\x00" + b"".join(bytes(p) for p in row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


GW, GH = 4, 6          # cell size
COLS, ROWS = 5, 2      # the sheet holds the ten digits
# 3 x 5 dot shapes of the digits, drawn at (0, 0) of each 4 x 6 cell; the rest of the cell is clear.
SHAPES = ["111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
          "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111"]
# Each digit has its own colour, so that a wrong cell shows.
COLOURS = [(255, 40 + 20 * d, 255 - 20 * d) for d in range(10)]


def sheet_pixel(x, y):
    d = (y // GH) * COLS + x // GW
    cx, cy = x % GW, y % GH
    if cx < 3 and cy < 5 and SHAPES[d][cy * 3 + cx] == "1":
        return COLOURS[d] + (255,)
    return (0, 0, 0, 0)


SW, SH = GW * COLS, GH * ROWS
png("src/digits.png", SW, SH, [[sheet_pixel(x, y) for x in range(SW)] for y in range(SH)], alpha=True)

W, H = 64, 48
BG = (0x10, 0x20, 0x40)
screen = [[BG for _ in range(W)] for _ in range(H)]
MAP = "0123456789"


def label(left, top, text, linespace, halign):
    lines = text.split("\n")
    width = GW * max(len(l) for l in lines)
    y = top
    for line in lines:
        x = left + ((width - len(line) * GW) // 2 if halign == 1 else 0)
        for ch in line:
            if ch in MAP:
                c = MAP.index(ch)
                for yy in range(GH):
                    for xx in range(GW):
                        p = sheet_pixel((c % COLS) * GW + xx, (c // COLS) * GH + yy)
                        if p[3] == 255 and 0 <= x + xx < W and 0 <= y + yy < H:
                            screen[y + yy][x + xx] = p[:3]
            x += GW
        y += GH + linespace


# The score: 1200 + 7 x 3, set by the script after a wait; the second label is centred over two lines
# and has a character the map lacks.
label(3, 2, str(1200 + 7 * 3), 0, 0)
label(10, 20, "98\n7x65", 2, 1)
png("screenshot.png", W, H, screen)

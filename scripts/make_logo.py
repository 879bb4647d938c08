#!/usr/bin/env python3
"""Draws VobePlayer's own start-up logo and writes the files of the logo archive into
assets/logo/MadeWithNorbaneLogo/ (the folder name the logo step looks for):

  logo.png      the logo picture: a play button in a rounded square beside the name, drawn here
                from shapes and a small pixel font (the build turns it into a layered image);
  QKロゴ.vcm    the logo film: the picture fading in, standing and fading out, with a line of text
                under it while it stands (a label the logo step turns into a link);
  Hand.cur      the pointer shown over that link: a pointing hand drawn from a character map.

Everything is made from the numbers below; nothing is read from elsewhere. The build packs the folder
into the archive built into the player. Run it after a change: scripts/make_logo.py"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "assets", "logo", "MadeWithNorbaneLogo")

# ---- the picture ------------------------------------------------------------------------------------

W, H = 336, 80
SS = 4  # samples per pixel side, for smooth edges

# 5 x 7 letters of the name.
FONT = {
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "o": ["00000", "00000", "01110", "10001", "10001", "10001", "01110"],
    "b": ["10000", "10000", "11110", "10001", "10001", "10001", "11110"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "l": ["01100", "00100", "00100", "00100", "00100", "00100", "01110"],
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    "y": ["00000", "00000", "10001", "10001", "01111", "00001", "01110"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
}
NAME = "VobePlayer"
CELL = 4  # screen pixels per font dot
TEXT_X, TEXT_Y = 92, 26


def in_badge(x, y):
    """The rounded square with the play triangle cut out: 0 outside, 1 badge, 2 triangle."""
    cx, cy, half, r = 40.0, 40.0, 34.0, 12.0
    dx, dy = max(abs(x - cx) - (half - r), 0.0), max(abs(y - cy) - (half - r), 0.0)
    if dx * dx + dy * dy > r * r:
        return 0
    # The play triangle, pointing right.
    tx, ty = x - 30.0, y - 40.0
    if 0 <= tx <= 26 and abs(ty) <= 15 * (1 - tx / 26):
        return 2
    return 1


def in_text(x, y):
    gx, gy = int((x - TEXT_X) // CELL), int((y - TEXT_Y) // CELL)
    if gy < 0 or gy >= 7 or gx < 0:
        return False
    letter, col = divmod(gx, 6)
    if letter >= len(NAME) or col >= 5:
        return False
    return FONT[NAME[letter]][gy][col] == "1"


def pixel(x, y):
    """Colour and coverage of one pixel, averaged over SS x SS samples."""
    r = g = b = a = 0.0
    for sy in range(SS):
        for sx in range(SS):
            px, py = x + (sx + 0.5) / SS, y + (sy + 0.5) / SS
            part = in_badge(px, py)
            if part == 1:
                t = py / 80.0  # a vertical gradient from orange to red
                c = (255, int(170 - 110 * t), int(40 - 30 * t))
            elif part == 2:
                c = (255, 255, 255)
            elif in_text(px, py):
                t = (px - TEXT_X) / 240.0
                c = (int(235 - 40 * t), int(235 - 20 * t), 255)
            else:
                continue
            r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
    if a == 0:
        return (0, 0, 0, 0)
    return (round(r / a), round(g / a), round(b / a), round(255 * a / (SS * SS)))


def png(path, w, h, rgba):
    raw = b"".join(b"\x00" + bytes(v for p in rgba[y * w:(y + 1) * w] for v in p) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---- the film ---------------------------------------------------------------------------------------

FILM_W, FILM_H = 368, 112
PIC_X, PIC_Y = 16, 6
TICKS_IN, TICKS_STAND, TICKS_OUT = 30, 120, 30
LINK_TEXT = "made with VobePlayer"


def i32(*vs):
    return b"".join(struct.pack("<i", v) for v in vs)


def u8(*vs):
    return bytes(vs)


def f64(*vs):
    return b"".join(struct.pack("<d", v) for v in vs)


def text(s, encoding="cp932"):
    data = s.encode(encoding)
    return i32(len(data)) + data


def common(previous, duration, start, priority=0):
    return i32(previous, duration) + b"\0\0\0\0" + i32(start, 0, priority) + u8(0, 0, 0)


def image_part(x, y, start_alpha, end_alpha):
    """The image record up to the file name: still at (x, y), alpha from start to end."""
    return (i32(0, 0) + i32(x, y) + i32(x, y) + u8(0, 0) + i32(0, 0) + f64(1.0, 1.0) + u8(0) +
            i32(start_alpha, end_alpha) + u8(0) + i32(0, 0, 0, 0, 0, 0, 0, 0) + u8(0, 0) + f64(1.0, 1.0) + u8(0))


def film():
    tracks = [
        # 0: the picture fades in, 1: stands, 2: fades out (each chained to the one before).
        u8(0) + common(-1, TICKS_IN, 0) + image_part(PIC_X, PIC_Y, 1, 255) + text("logo.vsk"),
        u8(0) + common(0, TICKS_STAND, 0) + image_part(PIC_X, PIC_Y, 255, 255) + text("logo.vsk"),
        u8(0) + common(1, TICKS_OUT, 0) + image_part(PIC_X, PIC_Y, 255, 1) + text("logo.vsk"),
        # 3: the link under the picture while it stands.
        u8(1) + common(-1, TICKS_STAND, TICKS_IN, 1) + image_part(124, 92, 255, 255) + text(LINK_TEXT) + u8(1) +
        text("ＭＳ Ｐゴシック") + i32(14, 0) + u8(0) + i32(0xC0C0C0) + u8(0),
    ]
    header = b"VobeCinema108" + i32(FILM_W, FILM_H, -1) + u8(0) + i32(0, 0) + i32(0) + i32(len(tracks))
    return header + b"".join(tracks)


# ---- the pointer ------------------------------------------------------------------------------------

HAND = [
    "....##..........",
    "...#..#.........",
    "...#..#.........",
    "...#..#.........",
    "...#..###.......",
    "...#..#..###....",
    "...#..#..#..##..",
    ".###..#..#..#.#.",
    "#..#........#..#",
    "#..#...........#",
    "#..............#",
    ".#.............#",
    ".#............#.",
    "..#...........#.",
    "..#..........#..",
    "...#.........#..",
    "...#........#...",
    "....########....",
]


def hand_pixels():
    """32 x 32, 0xAARRGGBB: black outline, white inside (filled row by row between the outlines)."""
    px = [[0] * 32 for _ in range(32)]
    for y, row in enumerate(HAND):
        edges = [x for x, ch in enumerate(row) if ch == "#"]
        for x in range(min(edges), max(edges) + 1):
            px[y][x] = 0xFF000000 if row[x] == "#" else 0xFFFFFFFF
    return px


def cursor(hot_x, hot_y):
    px = hand_pixels()
    xor = b"".join(struct.pack("<I", px[y][x]) for y in range(31, -1, -1) for x in range(32))
    andmask = b"".join(
        bytes(sum((0 if px[y][x + b] else 1) << (7 - b) for b in range(8)) for x in range(0, 32, 8))
        for y in range(31, -1, -1))
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    body = info + xor + andmask
    return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, hot_x, hot_y, len(body),
                                                        22) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    png(os.path.join(OUT, "logo.png"), W, H, [pixel(x, y) for y in range(H) for x in range(W)])
    with open(os.path.join(OUT, "QKロゴ.vcm"), "wb") as f:
        f.write(film())
    with open(os.path.join(OUT, "Hand.cur"), "wb") as f:
        f.write(cursor(5, 0))


if __name__ == "__main__":
    main()

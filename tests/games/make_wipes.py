#!/usr/bin/env python3
"""Writes the transition games wipe_* (src/, run.args, screenshot.png): each builds one picture on each
base, flips with one transition and is shot at a chosen frame. The expected pixels are computed here
from the transition rules, independently of the player (Python's standard library only).

Timeline (16 ms a frame, clock of frame N = 16 N): frame 1 builds the arriving picture and flips at
once (no duration), frame 2 switches, builds the leaving picture and starts the transition; its clock
starts at frame 3, so the screenshot of frame N shows t = 16 (N - 3).

Rules used (32-bit display, channels 0..255; integer divisions truncate; round() halves to even):
  fade (1):      alpha a = t * 256 // T; out = (a s + (255 - a) d) >> 8 where s != d
  blind H (2):   b = (P1 + 2 P0 - 2) t // T; column e = 2 (x mod P0) (reverse: 2 (P0 - x mod P0 - 1));
                 m = 0 if b < e else min(255, (b - e) 255 // P1); out = old (m 0), new (255),
                 else ((255 - m) old + m new) >> 8
  spot (18):     d = round(hypot(y - H/2, x - W/2)); span = round(hypot(H/2, W/2)) + 512;
                 b = t span // T; L = clamp(b - d, 0, 511); L <= 255: old + L, else new + (511 - L),
                 each channel capped at 255
  circle (36):   c = round(R (T - t) / T) when reversed, R = hypot(W/2, H/2); a pixel whose centre
                 (x + .5, y + .5) lies within c of (W/2, H/2) keeps the old picture, the rest is new
  rule (19):     the rule image (src/rule.png, 16 x 12, packed scrambled with the project's image key)
                 tiled from the top-left; grey = trunc(0.3588 R) + trunc(0.402 G) + trunc(0.2392 B) (of the
                 negated colour when reversed), v = grey - 255; p = t 512 // T + 255;
                 m = clamp(p + v - 256, 0, 255), mixed as for the blinds
  rule white (20): the same rule; p = t 768 // T + 255; L = clamp(p + v - 256, 0, 511), lit as the spot
  dither (11):   the first n = t 4096 // T cells of the permutation of 4096 drawn by the scrambling
                 generator (state := state * 5 + 12341 mod 2^32; take pool[state mod len]) are new, on a
                 64 x 64 tile repeated over the screen
"""
import math
import os
import struct
import zlib

W, H = 64, 48
HERE = os.path.dirname(os.path.abspath(__file__))

# Windows colours (0x00BBGGRR) of the boxes and their (r, g, b).
OLD_BG, OLD_BOX = (200, 40, 40), (20, 200, 60)
NEW_BG, NEW_BOX = (30, 60, 220), (250, 220, 10)


def win(c):
    return "0x%06X" % (c[0] | c[1] << 8 | c[2] << 16)


def picture(bg, box, rect):
    l, t, w, h = rect
    return [[box if l <= x < l + w and t <= y < t + h else bg for x in range(W)] for y in range(H)]


OLD_RECT, NEW_RECT = (8, 8, 24, 16), (30, 20, 26, 20)
OLD = picture(OLD_BG, OLD_BOX, OLD_RECT)
NEW = picture(NEW_BG, NEW_BOX, NEW_RECT)


def png(path, pixels):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def mix(m, o, n):
    if m == 0:
        return o
    if m == 255:
        return n
    return tuple(((255 - m) * oc + m * nc) >> 8 for oc, nc in zip(o, n))


def fade(t, T, p0, p1, rev):
    a = t * 256 // T
    return [[OLD[y][x] if OLD[y][x] == NEW[y][x] else
             tuple((a * s + (255 - a) * d) >> 8 for s, d in zip(NEW[y][x], OLD[y][x]))
             for x in range(W)] for y in range(H)]


def blind(t, T, p0, p1, rev):
    b = (p1 + 2 * p0 - 2) * t // T
    out = []
    for y in range(H):
        row = []
        for x in range(W):
            e = 2 * (p0 - x % p0 - 1) if rev else 2 * (x % p0)
            m = 0 if b < e else min(255, (b - e) * 255 // p1)
            row.append(mix(m, OLD[y][x], NEW[y][x]))
        out.append(row)
    return out


def spot(t, T, p0, p1, rev):
    r = round(math.hypot(H / 2, W / 2))
    b = t * (r + 512) // T
    out = []
    for y in range(H):
        row = []
        for x in range(W):
            d = round(math.hypot(y - H / 2, x - W / 2))
            if rev:
                d = r - d
            L = min(511, max(0, b - d))
            base, g = (OLD[y][x], L) if L <= 255 else (NEW[y][x], 511 - L)
            row.append(tuple(min(255, c + g) for c in base))
        out.append(row)
    return out


def circle(t, T, p0, p1, rev):
    R = math.hypot(W / 2, H / 2)
    c = round(R * ((T - t) if rev else t) / T)
    out = []
    for y in range(H):
        row = []
        for x in range(W):
            inside = (x + 0.5 - W / 2) ** 2 + (y + 0.5 - H / 2) ** 2 <= c * c
            row.append((OLD if inside == rev else NEW)[y][x])
        out.append(row)
    return out


def dither(t, T, p0, p1, rev):
    pool, state, order = list(range(4096)), 0, []
    while pool:
        state = (state * 5 + 12341) % (1 << 32)
        order.append(pool.pop(state % len(pool)))
    lit = set(order[:t * 4096 // T])
    return [[NEW[y][x] if (y % 64) * 64 + (x % 64) in lit else OLD[y][x] for x in range(W)] for y in range(H)]


RW, RH = 16, 12
RULE = [[(x * 16, (y * 21) % 256, (x * y * 3) % 256) for x in range(RW)] for y in range(RH)]


def rule_levels(rev):
    out = []
    for y in range(H):
        row = []
        for x in range(W):
            r, g, b = RULE[y % RH][x % RW]
            if rev:
                r, g, b = 255 - r, 255 - g, 255 - b
            row.append(int(0.3588 * r) + int(0.402 * g) + int(0.2392 * b) - 255)
        out.append(row)
    return out


def rule(t, T, p0, p1, rev):
    v, p = rule_levels(rev), t * 512 // T + 255
    return [[mix(min(255, max(0, p + v[y][x] - 256)), OLD[y][x], NEW[y][x]) for x in range(W)] for y in range(H)]


def rule_white(t, T, p0, p1, rev):
    v, p = rule_levels(rev), t * 768 // T + 255
    out = []
    for y in range(H):
        row = []
        for x in range(W):
            L = min(511, max(0, p + v[y][x] - 256))
            base, g = (OLD[y][x], L) if L <= 255 else (NEW[y][x], 511 - L)
            row.append(tuple(min(255, c + g) for c in base))
        out.append(row)
    return out


# folder, kind, duration, frames, reverse, param1, param2, expected picture
GAMES = [
    ("wipe_fade", 1, 160, 8, False, None, None, fade),
    ("wipe_blind", 2, 160, 9, True, 8, 4, blind),
    ("wipe_spot", 18, 320, 10, False, None, None, spot),
    ("wipe_circle", 36, 160, 8, True, None, None, circle),
    ("wipe_dither", 11, 160, 7, False, None, None, dither),
    ("wipe_rule", 19, 320, 12, False, None, None, rule),
    ("wipe_rulewhite", 20, 320, 14, True, None, None, rule_white),
]

for name, kind, T, frames, rev, p0, p1, expect in GAMES:
    folder = os.path.join(HERE, name)
    os.makedirs(os.path.join(folder, "src"), exist_ok=True)
    t = 16 * (frames - 3)
    params = ""
    if p0 is not None:
        params += " param1=%d param2=%d" % (p0, p1)
    ruled = expect in (rule, rule_white)
    if ruled:
        params += ' strparam="rule.vsk"'
        png(os.path.join(folder, "src", "rule.png"), RULE)
    with open(os.path.join(folder, "src", "project.ini"), "w") as f:
        f.write("# Written by ../make_wipes.py.\ntitle = %s\nwidth = %d\nheight = %d\nstart = main\n" %
                (name, W, H))
        if ruled:
            f.write("image_key = 4711\n")
    with open(os.path.join(folder, "src", "main.vss"), "w") as f:
        f.write("# Written by ../make_wipes.py: the arriving picture on one base, the leaving one on the\n"
                "# other, then a flip with kind %d over %d ms, shot at t = %d ms.\n" % (kind, T, t))
        f.write('box name="0bg_new" left=0 top=0 width=%d height=%d color=%s\n' % (W, H, win(NEW_BG)))
        f.write('box name="box_new" left=%d top=%d width=%d height=%d color=%s\n' % (NEW_RECT + (win(NEW_BOX),)))
        f.write("flip time=0\n")
        f.write('box name="0bg_old" left=0 top=0 width=%d height=%d color=%s\n' % (W, H, win(OLD_BG)))
        f.write('box name="box_old" left=%d top=%d width=%d height=%d color=%s\n' % (OLD_RECT + (win(OLD_BOX),)))
        f.write("flip kind=%d time=%d reverse=%s%s\n" % (kind, T, "TRUE" if rev else "FALSE", params))
        f.write("label idle\ndoevent\njump :idle\n")
    with open(os.path.join(folder, "run.args"), "w") as f:
        f.write("# Written by ../make_wipes.py: the screenshot shows t = %d of %d ms.\n--frames %d\n" %
                (t, T, frames))
    png(os.path.join(folder, "screenshot.png"), expect(t, T, p0, p1, rev))

#!/usr/bin/env python3
"""Writes the three games film_a, film_b and film_c (the same source, shot after 10, 40 and 70 frames)
and what each must leave: the screenshot and the variable dump. A motion film (written as text,
title.vmt.film) moves an 8 x 4 picture from (10, 20) to (70, 20) and fades it from 255 to 55 over 61
ticks; a property motion moves a box's left edge from 0 to 100 over 400 ms. Worked out here:
  motion: the film shows tick 0 at frames 1 and 2; at frame N >= 3 its time is 16 (N - 2) ms, the tick
          round(ms / 16.666666666666668) (halves to even); at tick i of the 61-tick track
          x = 10 + i * 60 div 60, alpha = 255 + i * (55 - 255) div 60 (truncated toward zero);
          the end (tick 61) is reached at frame 66 and the play-end handler runs once
  drawing: the picture is drawn through its full mask: alpha 255 copies, otherwise per channel
          b = (alpha * 255) >> 8, out = ((255 - b) * d + b * s) >> 8
  property motion: first step at frame 1 (elapsed 0), elapsed 16 (k - 1) at frame k: left = 100 e / 400
          until e >= 399 (frame 26), then 100
Run it from tests/games; it needs nothing beyond Python's standard library."""
import os
import shutil
import struct
import zlib


def png(path, w, h, pixels):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


W, H = 96, 48
BG = (0x10, 0x20, 0x40)  # colour 0x402010
GREEN = (0, 255, 0)
PIC = [[(200, 100 + 20 * y, 50) if x < 4 else (20, 40, 80 + 30 * y) for x in range(8)] for y in range(4)]

SOURCE = {
    "project.ini": "title = film\nwidth = 96\nheight = 48\nstart = main\nexit = fin\n",
    "main.vss": 'var int ends = 0\n'
                'box name="0bg" left=0 top=0 width=96 height=48 color=0x402010\n'
                'box name="pm" left=0 top=40 width=8 height=8 color=0x00FF00\n'
                'image name="ttl" source="title.vmt" left=0 top=0 onplayend="end.vsb"\n'
                'propmotion target="pm" prop=left value=100 time=400\n'
                'wait\n',
    "end.vss": "calc ends = ends + 1\n",
    "fin.vss": 'var int pmleft = 0\nvar int a = 0\n'
               'getprop object="pm" prop=left var=pmleft\n'
               'getprop object="ttl" prop=alpha var=a\n',
    "title.vmt.film": "# The title picture slides right and fades.\nfilm motion\n"
                      "track image\nduration 61\nstartPos 10 20\nendPos 70 20\n"
                      "startAlpha 255\nendAlpha 55\nimageFile pic.vsk\n",
}


def tick(frame):
    if frame <= 2:
        return 0
    ms = 16 * (frame - 2)
    q = ms / (1000.0 / 60.0)
    return min(round(q), 60)  # Python rounds halves to even, as the player does


def shot(frames):
    i = tick(frames)
    x = 10 + i * 60 // 60
    d = i * (55 - 255)
    alpha = 255 + (-((-d) // 60) if d < 0 else d // 60)
    e = 16 * (frames - 1)
    left = 100 if e >= 399 else 100 * e // 400
    ends = 1 if frames >= 67 else 0
    screen = [[BG for _ in range(W)] for _ in range(H)]
    for y in range(40, 48):
        for xx in range(left, min(left + 8, W)):
            screen[y][xx] = GREEN
    b = (alpha * 255) >> 8
    for py in range(4):
        for px in range(8):
            s = PIC[py][px]
            dst = screen[20 + py][x + px]
            if alpha == 255:
                screen[20 + py][x + px] = s
            else:
                screen[20 + py][x + px] = tuple(((255 - b) * dc + b * sc) >> 8 for sc, dc in zip(s, dst))
    return screen, {"a": alpha, "ends": ends, "pmleft": left}


for name, frames in (("film_a", 10), ("film_b", 40), ("film_c", 70)):
    folder = name
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "src"))
    for f, text in SOURCE.items():
        with open(os.path.join(folder, "src", f), "w") as out:
            out.write(text)
    png(os.path.join(folder, "src", "pic.png"), 8, 4, PIC)
    screen, var = shot(frames)
    png(os.path.join(folder, "screenshot.png"), W, H, screen)
    with open(os.path.join(folder, "vars.txt"), "w") as out:
        for k in sorted(var):
            out.write("%s\tint\t%d\n" % (k, var[k]))
    with open(os.path.join(folder, "run.args"), "w") as out:
        out.write("# Made by make_films.py: a motion film and a property motion after %d frames.\n"
                  "--frames %d\n" % (frames, frames))

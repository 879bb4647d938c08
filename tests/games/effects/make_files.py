#!/usr/bin/env python3
"""Writes the spark picture of this game (src/spark.png): a 5 x 5 plus of warm white with a soft edge.
Run it from this folder; it needs nothing beyond Python's standard library."""
import struct
import zlib


def png(path, w, h, rgba):
    raw = b"".join(b"\x00" + bytes(v for p in rgba[y * w:(y + 1) * w] for v in p) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def spark(x, y):
    d = abs(x - 2) + abs(y - 2)
    if (x == 2 or y == 2) and d <= 2:
        return (255, 240, 200, 255 if d < 2 else 128)
    return (0, 0, 0, 0)


png("src/spark.png", 5, 5, [spark(x, y) for y in range(5) for x in range(5)])

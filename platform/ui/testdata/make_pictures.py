#!/usr/bin/env python3
"""Writes the small pictures of the toolkit tests: a bitmap resource and a cursor with a hot spot.

Run from this folder: ./make_pictures.py
"""
import struct
import zlib


def png(path, rows, palette, text=None):
    """rows: strings of palette keys; palette: key -> (r, g, b, a)."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + b"".join(bytes(palette[c]) for c in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    for key, value in (text or {}).items():
        out += chunk(b"tEXt", key.encode() + b"\0" + value.encode())
    out += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


COLOURS = {".": (0, 0, 0, 0), "r": (255, 0, 0, 255), "b": (0, 0, 255, 255), "k": (0, 0, 0, 255)}

if __name__ == "__main__":
    # 4 x 2: red on the left half, blue on the right.
    png("SAMPLE.png", ["rrbb", "rrbb"], COLOURS)
    # 8 x 8 with its hot spot at (3, 1).
    png("POINTER.png", ["k" * 8] * 8, COLOURS, {"HotSpotX": "3", "HotSpotY": "1"})

#!/usr/bin/env python3
"""Draws the HTML control's hand pointer, HAND_CURSOR.png: 32 x 32, the tip of the pointing finger
at the hot spot (5, 0), which the picture carries in its text keys HotSpotX and HotSpotY.

Run from this folder: ./make_cursors.py
"""
import struct
import zlib

HAND = [
    ".....XX.........",
    "....XooX........",
    "....XooX........",
    "....XooX........",
    "....XooX........",
    "....XooXXX......",
    "....XooXooXXX...",
    "....XooXooXooXX.",
    ".XX.XooXooXooXoX",
    "XooXXooooooooXoX",
    "XoooXoooooooooooX",
    ".XooXoooooooooooX",
    "..XoXoooooooooooX",
    "..XooooooooooooX",
    "...XoooooooooooX",
    "...XooooooooooX",
    "....XoooooooooX",
    "....XoooooooooX",
    "....XXXXXXXXXXX",
]
COLOURS = {".": (0, 0, 0, 0), "X": (0, 0, 0, 255), "o": (255, 255, 255, 255)}
SIZE = 32


def write_png(path, rows, text):
    raw = b"".join(b"\0" + b"".join(bytes(COLOURS[c]) for c in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    for key, value in text.items():
        out += chunk(b"tEXt", key.encode() + b"\0" + value.encode())
    out += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    rows = [row.ljust(SIZE, ".") for row in HAND] + ["." * SIZE] * (SIZE - len(HAND))
    write_png("HAND_CURSOR.png", rows, {"HotSpotX": "5", "HotSpotY": "0"})

#!/usr/bin/env python3
"""Writes the generated pictures of the HTML window tests: two bitmap resources (ORGHOME, PHONE)
and a file picture of the welcome fixture.

Run from this folder: ./make_test_pictures.py
"""
import struct
import zlib

COLOURS = {
    ".": (0, 0, 0, 0),
    "k": (40, 40, 40, 255),
    "r": (200, 40, 30, 255),
    "w": (255, 255, 255, 255),
    "g": (60, 150, 70, 255),
    "b": (50, 90, 200, 255),
    "y": (240, 200, 40, 255),
}

ORGHOME = [
    ".......kk.......",
    "......krrk......",
    ".....krrrrk.....",
    "....krrrrrrk....",
    "...krrrrrrrrk...",
    "..krrrrrrrrrrk..",
    ".kkkkkkkkkkkkkk.",
    "..kwwwwwwwwwwk..",
    "..kwbbwwwwbbwk..",
    "..kwbbwwwwbbwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwkkwwwwk..",
    "..kwbbwkkwbbwk..",
    "..kwbbwkkwbbwk..",
    "..kwwwwkkwwwwk..",
    "..kkkkkkkkkkkk..",
]

PHONE = [
    "................",
    "..kkkkkkkkkkkk..",
    ".kggggggggggggk.",
    ".kgkkkggggkkkgk.",
    ".kgk.kggggk.kgk.",
    "..k..kggggk..k..",
    ".....kggggk.....",
    "....kggggggk....",
    "...kggwgwgggk...",
    "...kgggggggggk..",
    "...kggwgwgwggk..",
    "...kgggggggggk..",
    "...kggwgwgwggk..",
    "...kgggggggggk..",
    "...kkkkkkkkkkk..",
    "................",
]


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + b"".join(bytes(COLOURS[c]) for c in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    out += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def sun(size=48):
    """A yellow disc on blue sky with a green strip of land."""
    rows = []
    for y in range(size):
        row = ""
        for x in range(size):
            dx, dy = x - size * 0.35 + 0.5, y - size * 0.35 + 0.5
            if y >= size * 0.75:
                row += "g"
            elif dx * dx + dy * dy <= (size * 0.2) ** 2:
                row += "y"
            else:
                row += "b"
        rows.append(row)
    return rows


if __name__ == "__main__":
    write_png("ORGHOME.png", ORGHOME)
    write_png("PHONE.png", PHONE)
    write_png("welcome/misc/sun.png", sun())

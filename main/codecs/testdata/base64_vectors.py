#!/usr/bin/env python3
"""Writes base64_vectors.txt: "seed length text" lines, the text being Python's
base64.urlsafe_b64encode of reference_bytes(seed, length) with "*" for each "=" and CR LF after
every 72 characters (written as "~" so that one case stays on one line)."""
import base64
import os
import random

from reference_bytes import reference_bytes


def variant(data: bytes) -> str:
    text = base64.urlsafe_b64encode(data).decode().replace("=", "*")
    lines = [text[i:i + 72] for i in range(0, len(text), 72)]
    out = "".join(line + ("\r\n" if len(line) == 72 else "") for line in lines)
    return out.replace("\r\n", "~")


def main():
    picker = random.Random(4648)
    cases = [(7, n) for n in (1, 2, 3, 53, 54, 55, 108, 216)]
    cases += [(picker.getrandbits(63), picker.randint(1, 700)) for _ in range(40)]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "base64_vectors.txt"), "w") as out:
        for seed, length in cases:
            out.write(f"{seed} {length} {variant(reference_bytes(seed, length))}\n")


if __name__ == "__main__":
    main()

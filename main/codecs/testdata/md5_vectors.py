#!/usr/bin/env python3
"""Writes md5_vectors.txt: "seed length digest" lines, the digest by Python's hashlib over
reference_bytes(seed, length). Lengths around the padding boundaries, then random lengths 0-1000."""
import hashlib
import os
import random

from reference_bytes import reference_bytes

BOUNDARIES = [55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128]


def main():
    picker = random.Random(1321)
    cases = [(1000 + n, n) for n in BOUNDARIES]
    cases += [(picker.getrandbits(63), picker.randint(0, 1000)) for _ in range(60)]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "md5_vectors.txt"), "w") as out:
        for seed, length in cases:
            out.write(f"{seed} {length} {hashlib.md5(reference_bytes(seed, length)).hexdigest()}\n")


if __name__ == "__main__":
    main()

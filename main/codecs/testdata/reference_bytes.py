"""Reproducible pseudo-random bytes shared by the fixture scripts and the C++ tests
(reference_bytes.h): a 64-bit linear congruential generator, top byte of each state."""

MASK = (1 << 64) - 1


def reference_bytes(seed: int, length: int) -> bytes:
    x = seed & MASK
    out = bytearray()
    for _ in range(length):
        x = (x * 6364136223846793005 + 1442695040888963407) & MASK
        out.append(x >> 56)
    return bytes(out)

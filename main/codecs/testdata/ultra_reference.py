#!/usr/bin/env python3
"""Independent transcription of the archive stream cipher, written straight from the algorithm
description and kept apart from the C++ code, so that the fixed vectors in ultra_test.cpp are not
merely what our own code happens to produce.

Run without arguments it prints the vectors; with --check it exits non-zero when they differ from
the values the C++ tests hold.
"""
import sys

from reference_bytes import reference_bytes

SIZES = (463, 251, 181)


def schedule(size, key, s):
    table = list(range(size))
    for x in range(size):
        s = (table[x] + s + key[x % len(key)]) % size
        table[x], table[s] = table[s], table[x]
    return table, s


def fold(table, width):
    out = [0] * width
    for x, v in enumerate(table):
        out[x % width] ^= v & 0xFF
    return out


class Ultra:
    def __init__(self, key1: bytes, key2: bytes):
        if not key1:
            raise ValueError("key 1 must not be empty")
        t1, s = schedule(463, key1, 0)
        a = fold(t1, 17)
        t2, s = schedule(251, a, s)
        b = fold(t2, 23)
        for x in range(23):
            if key2:
                b[x] ^= key2[x % len(key2)]
        t3, s = schedule(181, b, s)
        self.t = [t1, t2, t3]
        self.i = [0, 0, 0]
        self.j = [0, 0, 0]
        self.feedback = 0

    def _step(self, n, carry):
        t, size = self.t[n], SIZES[n]
        self.i[n] = (self.i[n] + 1) % size
        i = self.i[n]
        self.j[n] = (t[i] + self.j[n] + carry) % size
        j = self.j[n]
        t[i], t[j] = t[j], t[i]
        return t[(t[i] + t[j]) % size]

    def keystream(self, fb):
        f = self._step(0, fb) & 0xFF
        w = self._step(1, f)
        z = self._step(2, w)
        return (f + w + z) % 256

    def encrypt(self, data: bytes) -> bytes:
        out = bytearray()
        for p in data:
            c = p ^ self.keystream(self.feedback)
            self.feedback = c
            out.append(c)
        return bytes(out)

    def decrypt(self, data: bytes) -> bytes:
        out = bytearray()
        for c in data:
            k = self.keystream(self.feedback)
            self.feedback = c
            out.append(c ^ k)
        return bytes(out)


KEY1 = b"Qw7rTb2Kp9e"
KEY2 = b"Rz8vHq51tJp6w"

EXPECTED = {
    "zeros16": "d06105a8523f157ff01ee8e82fcae9c9",
    "zeros16_key2_empty": "defb76678b4c72220f622a0596283851",
    "abc": "b14bbe",
    # Long enough for every table walk to wrap several times; through the feedback any wrong byte
    # on the way changes the tail.
    "ref9_4000_tail16": "77398ce757846fdc69ef5901738af30b",
}


def vectors():
    return {
        "zeros16": Ultra(KEY1, KEY2).encrypt(bytes(16)).hex(),
        "zeros16_key2_empty": Ultra(KEY1, b"").encrypt(bytes(16)).hex(),
        "abc": Ultra(KEY1, KEY2).encrypt(b"abc").hex(),
        "ref9_4000_tail16": Ultra(KEY1, KEY2).encrypt(reference_bytes(9, 4000))[-16:].hex(),
    }


def main():
    got = vectors()
    for name, value in got.items():
        print(name, value)
    plain = bytes(range(256)) * 3
    assert Ultra(KEY1, KEY2).decrypt(Ultra(KEY1, KEY2).encrypt(plain)) == plain
    if "--check" in sys.argv and got != EXPECTED:
        print("MISMATCH", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

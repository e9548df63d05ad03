#!/usr/bin/env python3
"""Makes the Deflate64 sample zips beside this script with 7-Zip (7zz, method Deflate64, level 9).

The inputs are generated from fixed seeds so that the zips can be remade at any time:
  text.zip  card-like Windows-1251 text (plain matches, dynamic blocks)
  far.zip   a random block repeated 50,000 and then 40,000 bytes later across zero runs
            (distance codes 31 and 30, length escapes up to 65,538)
  runs.zip  a short pattern repeated for 300,000 bytes (long matches at short distances)
The decoder test checks each entry's size and CRC-32 against the zip's own directory.
"""
import os, random, subprocess, sys, tempfile

def text(rng, n):
    words = ["\u0423\u043b\u0438\u0446\u0430 ", "\u0422\u0430\u043b\u044c\u0432\u0438\u043d\u0441\u043a ",
             "\u043f\u0440. ", "\u0414\u043e\u043c ", "\u043e\u0444\u0438\u0441 ", "name=", "adrs=", "offc=",
             "\r\n", "(3452) ", "|", "~"]
    out = bytearray()
    while len(out) < n:
        if rng.randrange(6) == 0:
            out += (str(rng.randrange(1000000)) + " ").encode()
        else:
            out += rng.choice(words).encode("cp1251")
    return bytes(out[:n])

def far(rng):
    block = bytes(rng.randrange(256) for _ in range(20000))
    return block + bytes(30000) + block + bytes(20000) + block + bytes(70000)

def runs():
    return (b"ab" * 7 + b"c") * 20000

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(20240611)
    samples = {"text": text(rng, 120000), "far": far(rng), "runs": runs()}
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in samples.items():
            src = os.path.join(tmp, name + ".bin")
            with open(src, "wb") as f:
                f.write(data)
            dst = os.path.join(here, name + ".zip")
            if os.path.exists(dst):
                os.remove(dst)
            subprocess.run(["7zz", "a", "-tzip", "-mm=Deflate64", "-mx=9", dst, src], check=True,
                           stdout=subprocess.DEVNULL)
            print(name, len(data), os.path.getsize(dst))
    return 0

if __name__ == "__main__":
    sys.exit(main())

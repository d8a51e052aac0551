# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Writes a text file of realistic lines (a few tens of bytes, LF line ends).

    python3 make_text.py PATH MEBIBYTES

One mebibyte of varied lines is made and written over and over, so that the
file is made at disk speed.
"""
import random
import sys

path, mebibytes = sys.argv[1], int(sys.argv[2])
rng = random.Random(4)
words = ("the of and to in is for on that with as by at from this request "
         "server page index html status user session cache file error "
         "warning info debug time value line text data").split()
lines = []
size = 0
while size < (1 << 20):
    kind = rng.randrange(3)
    if kind == 0:
        line = "2026-%02d-%02d %02d:%02d:%02d %s %s id=%d" % (
            rng.randrange(1, 13), rng.randrange(1, 29), rng.randrange(24),
            rng.randrange(60), rng.randrange(60),
            rng.choice(("INFO", "WARN", "DEBUG")), rng.choice(words), rng.randrange(100000))
    elif kind == 1:
        line = " ".join(rng.choice(words) for _ in range(rng.randrange(3, 10)))
    else:
        line = "<TD>%s</TD><TD>%d</TD>" % (rng.choice(words), rng.randrange(1000))
    lines.append(line + "\n")
    size += len(line) + 1
chunk = "".join(lines).encode()[: 1 << 20]
chunk = chunk[: chunk.rindex(b"\n") + 1]
chunk += b"x" * ((1 << 20) - len(chunk) - 1) + b"\n"
with open(path, "wb") as out:
    for _ in range(mebibytes):
        out.write(chunk)

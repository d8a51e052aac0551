#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Checks a release folder: it holds each named package and SHA256SUMS,
nothing else; SHA256SUMS has one "DIGEST  NAME" line for each package, in
the order of their names, as sha256sum -c reads it, and every digest is
that of the file.

    check_release.py FOLDER NAME...

Prints each fault and exits 1 on any."""

import hashlib
import re
import sys
from pathlib import Path

SUM_LINE = re.compile(r"([0-9a-f]{64})  (\S+)")


def faults(folder, names):
    """Every fault of the folder, as text."""
    found = []
    present = {path.name for path in folder.iterdir()}
    for name in sorted(set(names) - present):
        found.append(f"{name} is missing")
    for name in sorted(present - set(names) - {"SHA256SUMS"}):
        found.append(f"{name} is not a package of the release")
    sums = folder / "SHA256SUMS"
    if not sums.is_file():
        return found + ["SHA256SUMS is missing"]
    listed = []
    for number, line in enumerate(sums.read_text(encoding="ascii").split("\n")[:-1], 1):
        match = SUM_LINE.fullmatch(line)
        if not match:
            found.append(f"SHA256SUMS line {number} is not DIGEST  NAME: {line!r}")
            continue
        digest, name = match.groups()
        listed.append(name)
        path = folder / name
        if path.is_file() and hashlib.sha256(path.read_bytes()).hexdigest() != digest:
            found.append(f"SHA256SUMS line {number}: {name} has another digest")
    if listed != sorted(names):
        found.append(f"SHA256SUMS lists {listed}, want {sorted(names)}")
    return found


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder, names = Path(sys.argv[1]), sys.argv[2:]
    if not folder.is_dir():
        print(f"no release folder {folder}")
        return 1
    found = faults(folder, names)
    for fault in found:
        print(f"FAIL: {fault}")
    if found:
        return 1
    print(f"release {folder}: {len(names)} packages and SHA256SUMS, every digest right")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""check_release.py on a small release of made-up packages: it passes the
release as made, and fails it with a package missing or one too many, a
package changed after its digest was taken, and SHA256SUMS missing, short
of a line, with a line twice or out of order."""

import hashlib
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = Path(__file__).with_name("check_release.py")
NAMES = ["htmlpieces_1.0.0_amd64.deb", "htmlpieces-1.0.0-1.x86_64.rpm",
         "htmlpieces-1.0.0-windows-x64.zip"]


def sum_line(folder, name):
    return f"{hashlib.sha256((folder / name).read_bytes()).hexdigest()}  {name}\n"


def make_release(folder):
    for name in NAMES:
        (folder / name).write_bytes(name.encode())
    (folder / "SHA256SUMS").write_text("".join(sum_line(folder, n) for n in sorted(NAMES)))


def rewrite_sums(change):
    def apply(folder):
        path = folder / "SHA256SUMS"
        path.write_text("".join(change(path.read_text().splitlines(keepends=True))))
    return apply


# What is done to the release, and whether the check must pass it.
CASES = [
    ("as made", lambda folder: None, True),
    ("a package missing", lambda folder: (folder / NAMES[1]).unlink(), False),
    ("one too many", lambda folder: (folder / "htmlpieces-1.0.0-Linux.tar.gz").write_bytes(b"x"),
     False),
    ("a folder in it", lambda folder: (folder / "old").mkdir(), False),
    ("a package changed", lambda folder: (folder / NAMES[0]).write_bytes(b"changed"), False),
    ("no SHA256SUMS", lambda folder: (folder / "SHA256SUMS").unlink(), False),
    ("a line short", rewrite_sums(lambda lines: lines[1:]), False),
    ("a line twice", rewrite_sums(lambda lines: lines + lines[:1]), False),
    ("out of order", rewrite_sums(lambda lines: lines[::-1]), False),
    ("one blank between", rewrite_sums(lambda lines: [l.replace("  ", " ") for l in lines]), False),
]


def main():
    failed = 0
    for what, change, passes in CASES:
        with tempfile.TemporaryDirectory(prefix="release-") as temp:
            folder = Path(temp)
            make_release(folder)
            change(folder)
            result = subprocess.run([sys.executable, str(CHECK), str(folder), *NAMES],
                                    capture_output=True, text=True, check=False)
        if (result.returncode == 0) != passes:
            failed += 1
            print(f"FAIL: {what}: the check exited {result.returncode}\n{result.stdout}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

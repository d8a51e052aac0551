#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Checks that the two manual pages are one page in two languages: both
lint clean under `mandoc -T lint`, both in man(7), with the same .TH line
but for the volume's name, the same sections in the same order, and the same
commands in their examples; and that the English page is ASCII only, so that
it reads the same in the C locale.

    check_pages.py

Needs mandoc.  Exits 1 on a failure.
"""

import shlex
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
ENGLISH = ROOT / "doc" / "sys.exe.1"
JAPANESE = ROOT / "doc" / "ja" / "sys.exe.1"
VOLUMES = {ENGLISH: "User Commands", JAPANESE: "ユーザーコマンド"}
# Each English section and its Japanese name, in the order both must have.
SECTIONS = [
    ("NAME", "名前"), ("SYNOPSIS", "書式"), ("DESCRIPTION", "説明"), ("OPTIONS", "オプション"),
    ("EXIT STATUS", "終了ステータス"), ("DIAGNOSTICS", "診断"), ("CAVEATS", "注意"),
    ("EXAMPLES", "例"), ("AUTHORS", "著者"), ("REPORTING BUGS", "バグの報告"),
    ("COPYRIGHT", "著作権"), ("SEE ALSO", "関連項目"),
]


def lines(page):
    return page.read_text("utf-8").split("\n")


def sections(page):
    return [line[4:].strip().strip('"') for line in lines(page) if line.startswith(".SH ")]


def title_line(page):
    found = [shlex.split(line)[1:] for line in lines(page) if line.startswith(".TH ")]
    return found[0] if len(found) == 1 else None


def example_commands(page):
    """The command lines ("$ " and "> ") of the examples, in order."""
    inside, block, found = False, False, []
    for line in lines(page):
        if line.startswith(".SH "):
            inside = line[4:].strip() in ("EXAMPLES", "例")
        elif line in (".EX", ".EE"):
            block = line == ".EX"
        elif inside and block and line.startswith(("$ ", "> ")):
            found.append(line)
    return found


def lint(page):
    done = subprocess.run(["mandoc", "-T", "lint", str(page)], capture_output=True, text=True,
                          check=False)
    # Debian builds no mandoc.db: mandoc says so for every page it cannot
    # look up, which is no finding of the page's.
    return [line for line in (done.stdout + done.stderr).splitlines()
            if line.strip() and "mandoc.db" not in line]


def main():
    failures = []
    for page in (ENGLISH, JAPANESE):
        failures += [f"mandoc -T lint: {line}" for line in lint(page)]
        if any(line.startswith((".Dd", ".Dt", ".Sh")) for line in lines(page)):
            failures.append(f"{page.relative_to(ROOT)}: mdoc(7) macros in a man(7) page")
        title = title_line(page)
        if not title or len(title) != 5 or title[4] != VOLUMES[page]:
            failures.append(f"{page.relative_to(ROOT)}: .TH is not one line naming the volume "
                            f"{VOLUMES[page]!r}: {title!r}")
    english, japanese = title_line(ENGLISH), title_line(JAPANESE)
    if english and japanese and english[:4] != japanese[:4]:
        failures.append(f"the .TH lines differ: {english[:4]} and {japanese[:4]}")
    want_en = [en for en, _ in SECTIONS]
    want_ja = [ja for _, ja in SECTIONS]
    if sections(ENGLISH) != want_en:
        failures.append(f"doc/sys.exe.1: sections {sections(ENGLISH)}, want {want_en}")
    if sections(JAPANESE) != want_ja:
        failures.append(f"doc/ja/sys.exe.1: sections {sections(JAPANESE)}, want {want_ja}")
    if example_commands(ENGLISH) != example_commands(JAPANESE):
        differ = [(a, b) for a, b in zip(example_commands(ENGLISH), example_commands(JAPANESE))
                  if a != b] or ["one page has more"]
        failures.append(f"the examples' commands differ between the pages: {differ[0]!r}")
    for number, line in enumerate(ENGLISH.read_bytes().split(b"\n"), 1):
        if any(byte > 0x7F for byte in line):
            failures.append(f"doc/sys.exe.1:{number}: not ASCII (the C locale would show "
                            "another page)")
            break
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"check_pages: both manual pages, {len(SECTIONS)} sections, "
          f"{len(example_commands(ENGLISH))} example command lines; {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""How check_readme.py reads and runs a ```console session block: which lines
are commands and which are output, and that a session fails on other output,
on standard error or on a command that fails."""

import os
import stat
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # the tree holds no byte code
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_readme import Session, parse_readme, run_examples  # noqa: E402

# the block's lines, the script it runs, the output it expects
PARSE_CASES = [
    (["$ echo a", "a"], "echo a\n", b"a\n"),
    (["$ if true; then", ">   echo yes", "> fi", "yes"], "if true; then\n  echo yes\nfi\n",
     b"yes\n"),
    # "> " continues a command only right after it: after output it is output.
    (["$ echo a; echo '> x'", "a", "> x"], "echo a; echo '> x'\n", b"a\n> x\n"),
    (["$ true", "$ echo b", "b", "$ echo c", "c"], "true\necho b\necho c\n", b"b\nc\n"),
]


def session(lines):
    items = parse_readme("\n".join(["```console session", *lines, "```"]))
    assert len(items) == 1 and isinstance(items[0], Session), items
    return items[0]


class Parse(unittest.TestCase):
    def test_table(self):
        for lines, script, expected in PARSE_CASES:
            with self.subTest(lines=lines):
                found = session(lines)
                self.assertEqual((script, expected), (found.script, found.expected))


# the block's lines, whether the check passes
RUN_CASES = [
    (["$ sys.exe sys ver", "fake sys.exe"], True),
    (["$ sys.exe sys ver", "Ver 1.00,00,00,00"], False),
    (["$ echo a >&2"], False),
    # -e: a failing command stops the session, and the check fails.
    (["$ false", "$ echo after", "after"], False),
    (["$ false || echo caught", "caught"], True),
    (["$ printf 'a\\n' > f.txt", "$ [ -s f.txt ] && cat f.txt", "a"], True),
]


class Run(unittest.TestCase):
    def test_table(self):
        for lines, passes in RUN_CASES:
            with self.subTest(lines=lines), tempfile.TemporaryDirectory() as temp:
                folder = Path(temp)
                fake = folder / "sys.exe"
                fake.write_text("#!/bin/sh\necho fake sys.exe\n")
                fake.chmod(fake.stat().st_mode | stat.S_IXUSR)
                _, failures = run_examples(fake, [session(lines)], folder)
                self.assertEqual(passes, not failures, failures)


if __name__ == "__main__":
    unittest.main()

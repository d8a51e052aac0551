#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""How check_readme.py reads the command line of a console example: where
the shell would start a comment, and which comment leaves out the final LF.
The docs' own examples only quote their "#"; these rows hold the rest."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # the tree holds no byte code
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_readme import parse_example, split_comment  # noqa: E402

# line after "$ ", the command the check runs, the comment
SPLIT_CASES = [
    ("sys.exe br 3  # no line end", "sys.exe br 3", "no line end"),
    ("sys.exe br 3  # 改行なし", "sys.exe br 3", "改行なし"),
    ("sys.exe br 3\t# 改行なし", "sys.exe br 3", "改行なし"),
    ("sys.exe header メモ UTF-8  # 見出しだけ", "sys.exe header メモ UTF-8", "見出しだけ"),
    # A "#" that is an operand, not a comment, as the shell reads it.
    ("sys.exe body '#' '#FFFFEE' '#' '#' '#' '#FF0000'",
     "sys.exe body '#' '#FFFFEE' '#' '#' '#' '#FF0000'", ""),
    ('sys.exe file T UTF-8 "BGCOLOR=#FFFFEE # x" n.txt',
     'sys.exe file T UTF-8 "BGCOLOR=#FFFFEE # x" n.txt', ""),
    ("sys.exe href https://example.org/#top 1 0 x", "sys.exe href https://example.org/#top 1 0 x",
     ""),
    ("sys.exe body \\# x", "sys.exe body \\# x", ""),
    ("sys.exe header a\\ #b UTF-8", "sys.exe header a\\ #b UTF-8", ""),
    ('sys.exe header "a \\" # b" UTF-8', 'sys.exe header "a \\" # b" UTF-8', ""),
    ("sys.exe header it\\'s UTF-8  # x", "sys.exe header it\\'s UTF-8", "x"),
    ("sys.exe header \"it's # x\" UTF-8", "sys.exe header \"it's # x\" UTF-8", ""),
    # A backslash inside single quotes escapes nothing: the quote ends there.
    ("sys.exe header 'a\\' # x", "sys.exe header 'a\\'", "x"),
]


class SplitComment(unittest.TestCase):
    def test_table(self):
        for line, command, comment in SPLIT_CASES:
            with self.subTest(line=line):
                self.assertEqual((command, comment), split_comment(line))


class FinalLineEnd(unittest.TestCase):
    def test_marker_in_either_language_drops_only_the_final_lf(self):
        for marker in ("no line end", "改行なし"):
            with self.subTest(marker=marker):
                example = parse_example(1, [f"$ sys.exe br 2  # {marker}", "<BR>", "<BR>"])
                self.assertEqual(["sys.exe", "br", "2"], example.args)
                self.assertEqual(b"<BR>\n<BR>", example.expected)

    def test_other_comment_keeps_the_final_lf(self):
        example = parse_example(1, ["$ sys.exe sys ver  # どのリリースでも同じ", "Ver 1.00,00,00,00"])
        self.assertEqual(["sys.exe", "sys", "ver"], example.args)
        self.assertEqual(b"Ver 1.00,00,00,00\n", example.expected)


if __name__ == "__main__":
    unittest.main()

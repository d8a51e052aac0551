#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Writes the seed corpus: one input for every command form of the dispatch
table, plus a few guard and count cases.  An input is the program path and
the arguments, each ended by a NUL byte.  Run from anywhere:

    python3 fuzz/make_corpus.py
"""

import hashlib
import os

P = "/usr/bin/sys.exe"
SEEDS = [
    # the guard
    ["/usr/bin/tool", "sys", "ver"],
    ["/opt/kestrolo.exe", "sys", "ver"],
    ["/opt/" + "d" * 240 + "/sys.exe", "sys", "ver"],
    [P],
    [P, "sys", "ver", "1", "2", "3", "4", "5", "6"],
    # count 2
    [P, "body"],
    *[[P, k] for k in ["sel_body", "sel_body2", "sel_align", "sel_frame", "sel_rules", "sel_table",
                       "sel_tr", "sel_td", "sel_valign", "sel_input_type", "bogus"]],
    # count 3
    [P, "sys", "ver"], [P, "sys", "x"],
    [P, "list", "txtdec"], [P, "list", "frame"], [P, "select", "TXTDEC"],
    [P, "br", "3"], [P, "br", "-4294967295"],
    [P, "page-ref", "next.html"],
    *[[P, "data", k] for k in ["body", "body2", "frame", "rules", "arign", "table", "tr", "td",
                               "input_type", "valign", "txt-dec", "txt-dec_j", "align"]],
    # count 4
    [P, "header", "Title %s", "UTF-8"],
    [P, "body", "#FFFFFF", "red"],
    [P, "body-bg", "a.png", "#333"],
    *[[P, "page", "T", chr(ord("a") + i)] for i in range(11)],
    # count 5
    [P, "file", "T", "C", "a"], [P, "file", "T", "C", "i"], [P, "file", "T", "C", "knone%s"],
    [P, "page-ref", "u", "3", "Moved"],
    [P, "page-ref2", "u", "5", "b"], [P, "page-ref2", "u", "5", "j"],
    # count 6
    [P, "file", "T", "C", 'BGCOLOR="red"', "d"], [P, "file", "T", "C", "", "k%s"],
    [P, "href", "u.html", "2", "0", "text"],
    # count 7
    [P, "body", "1", "2", "3", "4", "5"],
    [P, "body-bg", "i", "t", "l", "v", "a"],
    # count 8
    [P, "body", "#", "#FFFFFF", "#", "", "x", "#"],
]


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(folder, exist_ok=True)
    for seed in SEEDS:
        data = b"".join(a.encode("latin-1") + b"\0" for a in seed)[:-1]
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""The zsh completion of sys.exe and kestrolo.exe as a user meets it: an
interactive zsh in a terminal, with nothing of the user's set-up, runs
compinit, gets a command line typed with a Tab after it, and the test reads
back the line as the line editor left it, or the words zsh listed below it.
The keywords and the second words are read from the dispatch table, so a
keyword added there and not to the completion fails.

compinit finds _htmlpieces on $fpath: the folder FOLDER is put first (default:
completion/ of the tree); with --system nothing is added, and the folders
zsh itself has must hold it, as they do once a package is installed.

    zsh_terminal_test.py [FOLDER]
    zsh_terminal_test.py --system
"""

import os
import sys
import tempfile

from pty_shell import ROOT, Shell, make_files, run_cases, table_words

# What is typed (a Tab at its end), and the line zsh must leave.
LINE_CASES = [
    # Keywords in the first place, under both names.
    ("sys.exe sel_fr", "sys.exe sel_frame "),
    ("kestrolo.exe hea", "kestrolo.exe header "),
    ("sys.exe sel_b", "sys.exe sel_body"),  # sel_body and sel_body2
    # The second word of sys, list, select and data, in any letter case;
    # a keyword, not the folder named ver.
    ("sys.exe sys v", "sys.exe sys ver "),
    ("sys.exe SYS v", "sys.exe SYS ver "),
    ("sys.exe list t", "sys.exe list txtdec "),
    ("kestrolo.exe Select t", "kestrolo.exe Select txtdec "),
    ("sys.exe DATA input", "sys.exe DATA input_type "),
    ("sys.exe data txt", "sys.exe data txt-dec"),  # txt-dec and txt-dec_j
    # File names where a command reads a file: a folder gets a slash, a
    # name with a blank or shell characters is quoted, an open quote closed.
    ("sys.exe page T tex", "sys.exe page T texts/"),
    ("kestrolo.exe page-ref2 u 1 tex", "kestrolo.exe page-ref2 u 1 texts/"),
    ("sys.exe file T C texts/i", "sys.exe file T C texts/inner.txt "),
    ("sys.exe file T C A no", "sys.exe file T C A note"),
    ("sys.exe page T tw", "sys.exe page T two\\ words.txt "),
    ("sys.exe file T C A it", "sys.exe file T C A it\\'s\\&more.txt "),
    ('sys.exe page T "tw', 'sys.exe page T "two words.txt" '),
    # Nothing anywhere else, though files would match.
    ("sys.exe header T no", "sys.exe header T no"),
    ("sys.exe page-ref next.html no", "sys.exe page-ref next.html no"),
    ("sys.exe page-ref next.html 3 no", "sys.exe page-ref next.html 3 no"),
    ("sys.exe file T C note.txt extra no", "sys.exe file T C note.txt extra no"),
    ("sys.exe br no", "sys.exe br no"),
    ("sys.exe sys ver no", "sys.exe sys ver no"),
    ("sys.exe zzz no", "sys.exe zzz no"),
]


def list_cases():
    """Each word offered where none is typed yet: the table's keywords, and
    the second words of each keyword that has them."""
    keywords, seconds = table_words()
    cases = [("sys.exe ", keywords), ("kestrolo.exe ", keywords)]
    cases += [(f"sys.exe {first} ", words) for first, words in sorted(seconds.items())
              if len(words) > 1]
    return cases


def main():
    system = sys.argv[1:] == ["--system"]
    folder = None if system else os.path.abspath(
        sys.argv[1] if len(sys.argv) > 1 else ROOT / "completion")
    with tempfile.TemporaryDirectory(prefix="completion-") as work:
        make_files(work)
        env = {"HOME": work, "TERM": "dumb", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "HISTFILE": "/dev/null", "PS1": "$ ", "LC_ALL": "C"}
        # -D: no dump file in HOME; -u: no question about the folders' owners.
        setup = ((f"fpath=('{folder}' $fpath); " if folder else "") +
                 "autoload -Uz compinit && compinit -u -D; "
                 """show-line() { zle -I; print -r -- "@@[$BUFFER]@@"; BUFFER=; CURSOR=0 }; """
                 "zle -N show-line; bindkey '^X^L' show-line; echo ready")
        shell = Shell(["zsh", "-f", "-i"], work, env, setup)
        try:
            passed, failed = run_cases(shell, LINE_CASES, list_cases())
        finally:
            shell.close()
    print(f"zsh completion in a terminal: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""The bash completion of sys.exe and kestrolo.exe as a user meets it: an
interactive bash in a terminal, with the completion file sourced, gets a
command line typed with a Tab after it, and the test reads back the line as
readline left it.  What COMPREPLY holds does not show what readline does with
it: a folder gets a slash and no blank, a file name with a blank or a quote
in it is quoted, an open quote is closed, but only where the completion asks
readline to treat its words as file names.

With --bash-completion, bash sources Debian's bash-completion instead and its
loader must find the completion by the command's name, in the folders it
looks in: $XDG_DATA_DIRS (passed on to bash), else /usr/local/share and
/usr/share.

    terminal_test.py [COMPLETION_FILE]   (default: completion/htmlpieces.bash)
    terminal_test.py --bash-completion
"""

import os
import sys
import tempfile

from pty_shell import ROOT, Shell, make_files, run_cases

LOADER = "/usr/share/bash-completion/bash_completion"

# What is typed (a Tab at its end), and the line readline must leave.
CASES = [
    # A folder: a slash to go on with, no blank.
    ("sys.exe page T tex", "sys.exe page T texts/"),
    ("kestrolo.exe page-ref2 u 1 tex", "kestrolo.exe page-ref2 u 1 texts/"),
    # Inside it.
    ("sys.exe file T C texts/i", "sys.exe file T C texts/inner.txt "),
    # A blank and shell characters in a name are quoted; a file gets a blank.
    ("sys.exe page T tw", "sys.exe page T two\\ words.txt "),
    ("sys.exe file T C A it", "sys.exe file T C A it\\'s\\&more.txt "),
    # An open quote is closed.
    ('sys.exe page T "tw', 'sys.exe page T "two words.txt" '),
    # Keywords are words, not file names, even where a folder has the name.
    ("sys.exe sys v", "sys.exe sys ver "),
    ("sys.exe sel_fr", "sys.exe sel_frame "),
]


def main():
    loader = sys.argv[1:] == ["--bash-completion"]
    script = LOADER if loader else os.path.abspath(
        sys.argv[1] if len(sys.argv) > 1 else ROOT / "completion" / "htmlpieces.bash")
    with tempfile.TemporaryDirectory(prefix="completion-") as folder:
        make_files(folder)
        env = {"HOME": folder, "TERM": "dumb", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "INPUTRC": "/dev/null", "HISTFILE": "/dev/null", "PS1": "$ ", "LC_ALL": "C"}
        if loader and "XDG_DATA_DIRS" in os.environ:
            env["XDG_DATA_DIRS"] = os.environ["XDG_DATA_DIRS"]
        setup = (f"source '{script}'; "
                 """bind -x '"\\C-x\\C-l": printf "@@[%s]@@\\n" "$READLINE_LINE"; """
                 """READLINE_LINE=; READLINE_POINT=0'; echo ready""")
        shell = Shell(["bash", "--norc", "--noprofile", "-i"], folder, env, setup)
        try:
            passed, failed = run_cases(shell, CASES)
        finally:
            shell.close()
    print(f"completion in a terminal: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

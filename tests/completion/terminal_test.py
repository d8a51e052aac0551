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

    terminal_test.py [COMPLETION_FILE]   (default: completion/htmlpieces.bash)
"""

import os
import pty
import re
import select
import signal
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Typed after the command line: prints the line as readline holds it, then
# empties it for the next case.
SHOW_LINE = "\x18\x0c"  # Ctrl-X Ctrl-L
LINE = re.compile(rb"@@\[(.*?)\]@@", re.S)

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


def read_until(fd, pattern, seconds=10):
    """What the terminal shows until `pattern` matches it; None on a time-out."""
    seen = b""
    deadline = time.monotonic() + seconds
    while True:
        match = pattern.search(seen)
        if match:
            return match
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the terminal's end, once bash has gone
            chunk = b""
        if not chunk:
            return None
        seen += chunk


def start_bash(folder, script):
    """An interactive bash in a new terminal, in `folder`, with nothing of the
    user's set-up, the completion file sourced and SHOW_LINE bound."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        env = {"HOME": folder, "TERM": "dumb", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "INPUTRC": "/dev/null", "HISTFILE": "/dev/null", "PS1": "$ ", "LC_ALL": "C"}
        os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
    setup = (f"source '{script}'; "
             """bind -x '"\\C-x\\C-l": printf "@@[%s]@@\\n" "$READLINE_LINE"; """
             """READLINE_LINE=; READLINE_POINT=0'; echo ready""")
    os.write(fd, setup.encode() + b"\n")
    # Then the prompt: readline reads the terminal from here on.
    if read_until(fd, re.compile(rb"^ready\r?\n\$ ", re.M)) is None:
        raise RuntimeError("bash did not start")
    return pid, fd


def make_files(folder):
    for name in ["note.txt", "notes.md", "two words.txt", "it's&more.txt", "texts/inner.txt"]:
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        open(os.path.join(folder, name), "w").close()
    os.mkdir(os.path.join(folder, "ver"))


def main():
    script = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                             else os.path.join(ROOT, "completion", "htmlpieces.bash"))
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="completion-") as folder:
        make_files(folder)
        pid, fd = start_bash(folder, script)
        try:
            for typed, want in CASES:
                os.write(fd, typed.encode() + b"\t" + SHOW_LINE.encode())
                match = read_until(fd, LINE)
                got = match.group(1).decode(errors="replace") if match else None
                if got == want:
                    passed += 1
                else:
                    failed += 1
                    print(f"FAIL: typed {typed!r} and a Tab\n  want: {want!r}\n  got:  {got!r}")
        finally:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(fd)
    print(f"completion in a terminal: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

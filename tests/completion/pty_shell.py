# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""An interactive shell in a pseudo-terminal, as the completion tests drive it:
a command line is typed with a Tab after it, then a key bound to a widget
that prints the line as the line editor holds it and empties it for the next
case.  Shared by terminal_test.py (bash) and zsh_terminal_test.py."""

import os
import pty
import re
import select
import signal
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SHOW_LINE = b"\x18\x0c"  # Ctrl-X Ctrl-L
LINE = re.compile(rb"@@\[(.*?)\]@@", re.S)
# The terminal's control sequences and bell, which are not text.
CONTROL = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x07")


def read_until(fd, pattern, seconds=10):
    """(match, what the terminal showed until `pattern` matched it); the match
    is None on a time-out or when the shell has gone."""
    seen = b""
    deadline = time.monotonic() + seconds
    while True:
        match = pattern.search(seen)
        if match:
            return match, seen
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None, seen
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the terminal's end, once the shell has gone
            chunk = b""
        if not chunk:
            return None, seen
        seen += chunk


def make_files(folder):
    """The files the cases complete: blanks and shell characters in names, a
    folder with a file in it, and a folder named as a keyword."""
    for name in ["note.txt", "notes.md", "two words.txt", "it's&more.txt", "texts/inner.txt"]:
        path = Path(folder, name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.touch()
    Path(folder, "ver").mkdir()


def table_words():
    """The keywords of the dispatch table, and the second words of each
    keyword that has them: rows are {count, "keyword", "second", ...}."""
    table = (ROOT / "src/front/commands.cpp").read_text(encoding="utf-8")
    keywords = set(re.findall(r'^\s*\{[0-9],\s*"([^"]+)"', table, re.M))
    seconds = {}
    for first, second in re.findall(r'^\s*\{[0-9],\s*"([^"]+)",\s*"([^"]+)"', table, re.M):
        seconds.setdefault(first, set()).add(second)
    if len(keywords) < 20 or len(seconds.get("data", ())) != 12:
        raise RuntimeError(f"cannot read the keywords from the table: {keywords} {seconds}")
    return keywords, seconds


class Shell:
    """argv started in `folder` in a new terminal, with only `env`; `setup`
    is typed first and must bind SHOW_LINE and end by echoing ready."""

    def __init__(self, argv, folder, env, setup):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.execvpe(argv[0], argv, env)
        os.write(self.fd, setup.encode() + b"\n")
        # Then the prompt: the line editor reads the terminal from here on.
        if read_until(self.fd, re.compile(rb"^ready\r?\n.*\$ ", re.M | re.S))[0] is None:
            self.close()
            raise RuntimeError(f"{argv[0]} did not start")

    def complete(self, typed):
        """(the line after `typed` and a Tab, or None; the words the shell
        listed below it)."""
        os.write(self.fd, typed.encode() + b"\t" + SHOW_LINE)
        match, seen = read_until(self.fd, LINE)
        if match is None:
            return None, set()
        shown = CONTROL.sub(b"", seen[:match.start()]).decode(errors="replace")
        listed = set()
        for row in shown.split("\r\n")[1:]:
            if not row.startswith("$ "):
                listed.update(row.split())
        return match.group(1).decode(errors="replace"), listed

    def close(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def run_cases(shell, line_cases, list_cases=()):
    """Types each case; prints each failure; returns (passed, failed).  A line
    case is (typed, the line wanted); a list case (typed, the words wanted
    in the listing)."""
    passed = failed = 0
    for typed, want in [*line_cases, *list_cases]:
        line, listed = shell.complete(typed)
        got = listed if isinstance(want, set) else line
        if got == want:
            passed += 1
        else:
            failed += 1
            if isinstance(want, set):
                want, got = sorted(want), sorted(got)
            print(f"FAIL: typed {typed!r} and a Tab\n  want: {want!r}\n  got:  {got!r}")
    return passed, failed

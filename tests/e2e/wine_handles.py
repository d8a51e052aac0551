# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Under Wine: pages written into their own file through a handle that a
Windows program opened (start_with_output.c), not one that Linux handed
Wine, which Wine can neither cut nor extend.  Written over from the start,
the file must end where the page ends, also where the page is the shorter
(its CRs dropped, or its text ended by a 0x1A); appended to, it must gain
the page of the bytes it held, however many of them were CRs."""

import os
import subprocess

import cases as c
from case_types import Case, differences, expected_bytes
from hostile import status_problems
from platform_cases import FILE_PAGES, MOST_HELD, make_beyond_limit, page_of_beyond_file
import wine_disks

# The Windows program, built with the program (run_e2e.py --start-with-output).
START_WITH_OUTPUT = None


def windows_path(path):
    """`path` as Wine shows it to a Windows program: on drive Z:."""
    return "Z:" + path.replace("/", "\\")


def command_line(command):
    """The Windows command line of `command` (emulator words, the program and
    its arguments), and the emulator words before it."""
    words = [w.decode("latin-1") if isinstance(w, bytes) else w for w in command]
    at = next(i for i, w in enumerate(words) if os.path.basename(w).endswith(".exe"))
    return command[:at], subprocess.list2cmdline([windows_path(words[at])] + words[at + 1:])


def start_with_output(command, folder, name, way):
    """Runs `command` with the file `name` of `folder`, opened `way`, as its
    standard output; the problems of its exit status and standard error."""
    emulator, line = command_line(command)
    done = subprocess.run(emulator + [START_WITH_OUTPUT, name, way, line], cwd=folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    problems = status_problems(done.returncode, done.stderr)
    if done.stdout:
        problems.append(f"standard output not empty: {done.stdout[:200]!r}")
    return problems


def onto_itself(pieces, original, way):
    def special(command, folder, convention):
        problems = start_with_output(command, folder, "notes.txt", way)
        with open(os.path.join(folder, "notes.txt"), "rb") as f:
            got = f.read()
        page = expected_bytes(pieces, {"notes.txt": original}, convention)
        want = page if way == "read-write" else original + page
        return problems + differences(got, want, "the file")
    return special


def only_with_windows_handles(runner):
    if not any(os.path.basename(w).startswith("wine") for w in runner.emulator):
        return "a Windows handle is made under Wine only"
    if START_WITH_OUTPUT is None:
        return "no --start-with-output program given"
    return None


def handle_cases():
    numbered = c.numbered_lines(162500, 7)  # 1.3 MB: the page outgrows the file
    written_over = {
        # The page is shorter than the file: the cut at the end must happen.
        "a 0x1A after the first line": b"kept\r\n\x1a" + c.numbered_lines(20000, 7),
        "CRs to drop": b"a\r\r\r\r\n" * 50000,
        "1.3 MB of numbered lines": numbered,
    }
    # A file read in text mode would give fewer bytes than its size, and the
    # copy would go on into the page appended after it: CR LF lines, far more
    # than the output buffer holds.
    appended = numbered.replace(b"\n", b"\r\n")
    pages = FILE_PAGES
    rows = []
    for keyword, operands, pieces in pages:
        args = [keyword] + operands + ["notes.txt"]
        rows += [(f"{keyword} over its own Windows handle, {label}", args, text, "read-write",
                  pieces) for label, text in written_over.items()]
        rows += [(f"{keyword} into its own Windows handle, {way}, CR LF lines", args, appended,
                  way, pieces) for way in ("append", "read-write-end")]
        # A handle that may only append reports its place as the file's start:
        # its page must not be taken for one written over the file.
        rows.append((f"{keyword} into its own Windows handle, append, CRs to drop", args,
                     written_over["CRs to drop"], "append", pieces))
    cases = [Case(name, args, files={"notes.txt": text}, special=onto_itself(pieces, text, way),
                  skip=only_with_windows_handles)
             for name, args, text, way, pieces in rows]
    return cases + [Case("page into its own Windows handle, append, too large to hold",
                         ["page", "T", "notes.txt"], prepare=make_beyond_limit,
                         special=appended_beyond_limit(pages[0][2]),
                         skip=only_with_windows_handles)] + wine_disks.handle_disk_cases()


def appended_beyond_limit(pieces):
    """A file too large to hold gains its page through a handle that may only
    append, as through ">>"."""
    def special(command, folder, convention):
        path = os.path.join(folder, "notes.txt")
        size = os.path.getsize(path)
        problems = start_with_output(command, folder, "notes.txt", "append")
        return problems + page_of_beyond_file(path, size, MOST_HELD, pieces, convention)
    return special

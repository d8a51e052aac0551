# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Under Wine, on small disks: what the Windows program leaves in a file it
cannot write whole.

- cmd /c with ">" and ">>" onto a drive with less room than the output: the
  write runs out part way, and the file must end as it was (empty after
  ">", its old bytes after ">>"), not with the part that fitted.  Linux
  writes what fits before it refuses, which Windows reports as a failed
  write: the part that went out must still be taken back.
- The same through a Windows handle that may only append (FILE_APPEND_DATA
  alone), which reports its place as the file's start while every write
  lands at the end.
- A page over its own file through a Windows handle (start_with_output.c)
  on btrfs and XFS, nearly full or with room.  Windows tells no Linux disk
  kind, and Wine names every disk NTFS, so the Windows program trusts only
  the free room, for the whole page: on disks where the Linux program needs
  room only for what the page adds (tmpfs, an XFS file with blocks of its
  own) the Windows program refuses the page too.
"""

import os

import batch_cases
from case_types import Case, differences, expected_bytes
from disks import cannot_mount, fill, on_small
from platform_cases import EVERY_FILE_PAGE
from refused_cases import (DISK_ROWS, TEXT, as_windows_sees, over_file_on, room_for_all,
                           room_for_what_it_adds)
import wine_handles

# ------------------------------------------------- cmd's ">" and ">>"

# What ">>" finds in the file before the run.
OLD = b"<P>kept</P>\r\n"
# Less than any output below, so that the write runs out part way; a disk
# with room holds the largest.
ROOM_LEFT = 16 << 10
DISK_SIZE = 1 << 20


def pieces_to_write():
    """(label, operands, pieces): the file pages of notes.txt (TEXT), and a
    large piece of its own."""
    rows = [(keyword, [keyword.split()[0]] + operands + ["notes.txt"], pieces)
            for keyword, operands, pieces in EVERY_FILE_PAGE]
    return rows + [("br 60000", ["br", "60000"], [b"<BR>" * 60000])]


def onto_small_drive(operands, pieces, redirect, full):
    """cmd /c runs sys.exe with its output `redirect`ed into out.html on a
    1 MiB tmpfs, `full` (ROOM_LEFT bytes free) or empty; notes.txt lies
    beside the batch file, on the case's own disk."""
    line = "sys.exe " + " ".join(operands) + f" {redirect} small\\out.html"
    script = batch_cases.batch_lines("@echo off", line)
    files = {"notes.txt": TEXT}
    before = OLD if redirect == ">>" else b""

    def want(convention):
        return before if full else before + expected_bytes(pieces, files, convention)

    def special(command, folder, convention):
        def work(small):
            with open(os.path.join(small, "out.html"), "wb") as f:
                f.write(before)
            if full:
                fill(small, ROOM_LEFT)
            return batch_cases.run_batch(script, {"small/out.html": want}, files)(command, folder,
                                                                       convention)
        with open(os.path.join(folder, "notes.txt"), "wb") as f:
            f.write(TEXT)
        return on_small(folder, "tmpfs", work, DISK_SIZE)
    return special


def cmd_cases():
    rows = []
    for label, operands, pieces in pieces_to_write():
        for redirect in (">", ">>"):
            for full, where in ((True, f"a drive with {ROOM_LEFT >> 10} KiB free"),
                                (False, "a drive with room")):
                rows.append((f"cmd /c {label} {redirect} onto {where}", operands, pieces,
                             redirect, full))
    return [Case(name, [], special=onto_small_drive(operands, pieces, redirect, full),
                 skip=lambda runner: cannot_mount("tmpfs"))
            for name, operands, pieces, redirect, full in rows]


# ------------------------------- a handle that may only append

def appended_on_small_drive(pieces, full):
    """Through start_with_output's "append" handle, into out.html holding
    OLD on a 1 MiB tmpfs, `full` (ROOM_LEFT bytes free) or empty.  The run
    begins at the file's end, not at the place the handle reports: full, the
    file is cut back to its old bytes; with room, it gains the output."""
    def special(command, folder, convention):
        files = {"notes.txt": TEXT}
        with open(os.path.join(folder, "notes.txt"), "wb") as f:
            f.write(TEXT)

        def work(small):
            path = os.path.join(small, "out.html")
            with open(path, "wb") as f:
                f.write(OLD)
            if full:
                fill(small, ROOM_LEFT)
            problems = wine_handles.start_with_output(command, folder, "small\\out.html",
                                                      "append")
            with open(path, "rb") as f:
                got = f.read()
            want = OLD if full else OLD + expected_bytes(pieces, files, convention)
            return problems + differences(got, want, "the file")
        return on_small(folder, "tmpfs", work, DISK_SIZE)
    return special


def append_only_cases():
    skip = lambda runner: wine_handles.only_with_windows_handles(runner) or cannot_mount("tmpfs")
    return [Case(f"{label} through an append-only Windows handle onto {where}", operands,
                 special=appended_on_small_drive(pieces, full), skip=skip)
            for label, operands, pieces in pieces_to_write()
            for full, where in ((True, f"a drive with {ROOM_LEFT >> 10} KiB free"),
                                (False, "a drive with room"))]


# ----------------------------- a page over its own file, Windows handle

def through_windows_handle(command, small, refused):
    """Runs the page over notes.txt through a read-write Windows handle from
    its start; refused, the file's time of change must stay."""
    path = os.path.join(small, "notes.txt")
    os.utime(path, ns=(0, 0))  # a time no write can leave
    problems = wine_handles.start_with_output(command, small, "notes.txt", "read-write")
    if refused and os.stat(path).st_mtime_ns != 0:
        problems.append("the refused page moved the file's time of change")
    return problems


TMPFS_SIZE = 4 << 20

# A file whose page is shorter in the Windows text convention (its CRs are
# dropped): it needs no new room at all, yet the page must be refused on a
# full disk without the file being asked anything, its time of change too.
CRS = b"a\r\r\r\r\n" * 8000


def nothing_left(page, text):
    return 0


def handle_disk_cases():
    # The Linux disks that copy on writing or share blocks, as Windows sees
    # them (it cannot tell the disk: the whole page must fit in what is free).
    rows = [row for row in as_windows_sees(DISK_ROWS) if row[1] in ("btrfs", "xfs")] + [
        ("a nearly full tmpfs", "tmpfs", room_for_what_it_adds, True, TEXT, None),
        ("a tmpfs with room", "tmpfs", room_for_all, False, TEXT, None),
        ("a full tmpfs, the page shorter than its file", "tmpfs", nothing_left, True, CRS, None),
    ]
    cases = []
    for keyword, operands, pieces in EVERY_FILE_PAGE:
        args = [keyword.split()[0]] + operands + ["notes.txt"]
        for label, kind, leave, refused, text, prepare in rows:
            skip = (lambda kind: lambda runner: (wine_handles.only_with_windows_handles(runner)
                                                 or cannot_mount(kind)))(kind)
            cases.append(Case(f"{keyword} over its own Windows handle on {label}", args,
                              special=over_file_on(pieces, kind, leave, refused, text, prepare,
                                                   through_windows_handle,
                                                   # room for the most a case leaves free
                                                   TMPFS_SIZE if kind == "tmpfs" else None),
                              skip=skip))
    return cases + append_only_cases()

# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""A page or a piece written to a regular file (">", ">>", "1<>" over
another file) when the system refuses part of it: a full disk, a file size
limit.  The file ends with all of the run's output or exactly as it was:
empty after ">", its old bytes after ">>", its old bytes and length after
"1<>"; the disk gets its room back; the next write through the same
descriptor lands where the file ends.  Nothing goes to standard error and
the exit status is 0."""

import os
import resource

import cases as c
from case_types import Case, differences, expected_bytes
from disks import cannot_mount, fill, free_room, on_small
from platform_cases import EVERY_FILE_PAGE, finish, start

# The shown file, and the bytes a file holds before ">>" or "1<>".
TEXT = c.numbered_lines(5120, 7)         # 40,960 bytes: every page is larger
# On a full disk, a file whose page is far more than the 64 KiB left free.
LARGE_TEXT = c.numbered_lines(25600, 7)  # 204,800 bytes
OLD = b"<P>yesterday's page</P>\n" * 100  # 2,400 bytes
LONGER = c.numbered_lines(50000, 9)      # 500,000 bytes: longer than any output here
AFTER = b"<!-- the next command -->\n"

OUTPUTS = [(keyword, [keyword.split()[0]] + operands + ["notes.txt"], pieces)
           for keyword, operands, pieces in EVERY_FILE_PAGE] + [
    ("br 60000", ["br", "60000"], [b"<BR>" * 60000])]  # 240,000 bytes

# How standard output is opened: the flags, and whether the file holds
# bytes first.
OPENINGS = {
    ">": (os.O_WRONLY | os.O_CREAT | os.O_TRUNC, None),
    ">>": (os.O_WRONLY | os.O_CREAT | os.O_APPEND, OLD),
    "1<> a longer file": (os.O_RDWR, LONGER),
    "1<> a shorter file": (os.O_RDWR, OLD),
}


def output_of(pieces, convention, text=TEXT):
    return expected_bytes(pieces, {"notes.txt": text}, convention)


def lay_out_output(out_folder, opening):
    """The output file as `opening` finds it; what it holds."""
    before = OPENINGS[opening][1]
    if before is not None:
        with open(os.path.join(out_folder, "out.html"), "wb") as f:
            f.write(before)
    return before or b""


def run_into(command, folder, out_folder, opening, preexec=None):
    """Runs `command` in `folder` with standard output `out_folder`/out.html
    opened as `opening` says; then writes AFTER through the same open file,
    as the next command of "{ ...; } > out.html" would."""
    fd = os.open(os.path.join(out_folder, "out.html"), OPENINGS[opening][0], 0o644)
    try:
        proc = start(command, folder, fd, preexec=preexec)
        _, problems = finish(proc, 60)
        try:
            os.write(fd, AFTER)
        except OSError as e:
            problems.append(f"the next command's write fails: {e.strerror}")
    finally:
        os.close(fd)
    return problems


def ends_as_it_was(out_folder, before, opening):
    """The file holds what it held, then AFTER where it ended (over the
    start of a file opened with "1<>")."""
    with open(os.path.join(out_folder, "out.html"), "rb") as f:
        got = f.read()
    if opening.startswith("1<>"):
        want = AFTER + before[len(AFTER):]
    else:
        want = before + AFTER
    return differences(got, want, "the file")


def ends_whole(out_folder, before, opening, output):
    with open(os.path.join(out_folder, "out.html"), "rb") as f:
        got = f.read()
    if opening == ">>":
        want = before + output + AFTER
    else:
        want = output + AFTER
        want += before[len(want):]
    return differences(got, want, "the file")


def write_text(folder, text=TEXT):
    with open(os.path.join(folder, "notes.txt"), "wb") as f:
        f.write(text)


# --------------------------------------------------------- a full disk

def on_full_disk(pieces, opening, kind="tmpfs"):
    """The output file on a small disk left with 64 KiB free, far less than
    any output here (the shown file on the case's own disk): the disk gets
    back the room the run took, and takes the next command's bytes.  Over the start of a longer file on a disk
    that overwrites in place the output needs no room, and is written."""
    def special(command, folder, convention):
        def work(small):
            write_text(folder, LARGE_TEXT)
            before = lay_out_output(small, opening)
            fill(small, 64 << 10)
            block = os.statvfs(small).f_frsize
            blocks = lambda size: -(-size // block)
            out = os.path.join(small, "out.html")
            # A block the file system keeps in a file beyond its bytes: ext4
            # keeps the block of a deeper extent tree after a cut.
            beyond = lambda: (os.stat(out).st_blocks * 512 - blocks(os.path.getsize(out)) * block
                              if os.path.exists(out) else 0)
            room, kept = free_room(small), beyond()
            problems = run_into(command, folder, small, opening)
            # Less only by the blocks the next command's bytes add.
            added = (blocks(len(before) + len(AFTER)) - blocks(len(before))) * block
            added += min(block, max(0, beyond() - kept))
            if opening != "1<> a longer file" and free_room(small) < room - added:
                problems.append(f"the disk has {free_room(small)} bytes free, it had {room}")
            if opening == "1<> a longer file":
                return problems + ends_whole(small, before, opening,
                                             output_of(pieces, convention, LARGE_TEXT))
            return problems + ends_as_it_was(small, before, opening)
        return on_small(folder, kind, work, size=(1 << 20) if kind == "tmpfs" else None)
    return special


def on_disk_with_room(pieces, opening):
    """The same disk with room for all of it: the file ends with the whole
    output (a control that the disk is not what fails)."""
    def special(command, folder, convention):
        def work(small):
            write_text(folder)
            before = lay_out_output(small, opening)
            problems = run_into(command, folder, small, opening)
            return problems + ends_whole(small, before, opening, output_of(pieces, convention))
        return on_small(folder, "tmpfs", work, size=2 << 20)
    return special


# --------------------------------------------------------- a size limit

def under_size_limit(pieces, opening, limit_of):
    """A file size limit of `limit_of(before, output)` bytes: where the
    output does not fit under it, the file ends as it was."""
    def special(command, folder, convention):
        output = output_of(pieces, convention)
        write_text(folder)
        before = lay_out_output(folder, opening)
        end = len(before) + len(output) if opening == ">>" else max(len(before), len(output))
        limit = limit_of(len(before), len(output))
        problems = run_into(
            command, folder, folder, opening,
            preexec=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        if limit < end:
            return problems + ends_as_it_was(folder, before, opening)
        return problems + ends_whole(folder, before, opening, output)
    return special


LIMITS = {
    ">": [("of a block", lambda before, out: 4096),
          ("a byte short of the output", lambda before, out: out - 1),
          ("of the output", lambda before, out: out)],
    ">>": [("a block past the old bytes", lambda before, out: before + 4096),
           ("a byte short of the output", lambda before, out: before + out - 1),
           ("of the output", lambda before, out: before + out)],
    # Writing over the start of a file longer than the limit succeeds up to
    # the limit, then fails: the bytes written over must come back.
    "1<> a longer file": [("half way through the output", lambda before, out: out // 2)],
    "1<> a shorter file": [("a block past its end", lambda before, out: before + 4096)],
}


def not_under_wine(runner):
    if any(os.path.basename(word).startswith("wine") for word in runner.emulator):
        return ("a Windows program has no file size limit, and a Linux descriptor handed to "
                "Wine is not the program's own to cut")
    return None


def needs(kind):
    return lambda runner: not_under_wine(runner) or cannot_mount(kind)


def taken_back_cases():
    cases = []
    for keyword, args, pieces in OUTPUTS:
        for opening in OPENINGS:
            cases += [Case(f"{keyword} {opening}, a size limit {label}", args,
                           special=under_size_limit(pieces, opening, limit_of),
                           skip=not_under_wine)
                      for label, limit_of in LIMITS[opening]]
            cases.append(Case(f"{keyword} {opening} on a full tmpfs", args,
                              special=on_full_disk(pieces, opening), skip=needs("tmpfs")))
        cases += [Case(f"{keyword} {opening} on a tmpfs with room", args,
                       special=on_disk_with_room(pieces, opening), skip=needs("tmpfs"))
                  for opening in (">", ">>")]
        cases += [Case(f"{keyword} {opening} on a full {kind}", args,
                       special=on_full_disk(pieces, opening, kind), skip=needs(kind))
                  for kind in ("ext4", "btrfs") for opening in (">", ">>", "1<> a shorter file")]
    return cases

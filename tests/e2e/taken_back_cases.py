# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""A page or a piece written to a regular file (">", ">>", "1<>" over
another file) when the system refuses part of it: a full disk, a quota, a
file size limit, a write that fails.  The file ends with all of the run's
output or exactly as it was: empty after ">", its old bytes after ">>", its
old bytes and length after "1<>", its set-ID bits; the disk gets its room
back; the next write through the same descriptor lands where the file ends.
Nothing goes to standard error and the exit status is 0."""

import os
import pwd
import resource
import shutil
import subprocess

import cases as c
from case_types import Case, differences, expected_bytes
from disks import LAYERS, cannot_mount, fill, free_room, on_layer, on_small
from platform_cases import EVERY_FILE_PAGE, finish, start
from refused_cases import cannot_trace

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


def run_into(command, folder, out_folder, opening, preexec=None, placed=None, between=None):
    """Runs `command` in `folder` with standard output `out_folder`/out.html
    opened as `opening` says, after `placed(fd)` (where the descriptor is
    moved to, or what is done with it before); then, after `between()`,
    writes AFTER through the same open file, as the next command of
    "{ ...; } > out.html" would."""
    fd = os.open(os.path.join(out_folder, "out.html"), OPENINGS[opening][0], 0o644)
    try:
        if placed:
            placed(fd)
        proc = start(command, folder, fd, preexec=preexec)
        _, problems = finish(proc, 60)
        if between:
            between()
        try:
            os.write(fd, AFTER)
        except OSError as e:
            problems.append(f"the next command's write fails: {e.strerror}")
    finally:
        os.close(fd)
    return problems


def ends_as_it_was(out_folder, before, opening, at=0):
    """The file holds what it held, then AFTER where it ended (over the
    file from byte `at`, where the run began, when opened with "1<>")."""
    with open(os.path.join(out_folder, "out.html"), "rb") as f:
        got = f.read()
    if opening.startswith("1<>"):
        want = before[:at] + AFTER + before[at + len(AFTER):]
    else:
        want = before + AFTER
    return differences(got, want, "the file")


def ends_whole(out_folder, before, opening, output, at=0):
    with open(os.path.join(out_folder, "out.html"), "rb") as f:
        got = f.read()
    if opening == ">>":
        want = before + output + AFTER
    else:
        want = before[:at] + output + AFTER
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


# ------------------------------------------ over another file, by disk

# Outputs written in more than one call (the output buffer holds 1 MiB, in
# the Windows text convention 256 KiB), and a file longer than any of them:
# a disk that runs out part way through has taken some of it.
BIG_TEXT = c.numbered_lines(200000, 7)    # 1.6 MB
LONGEST = c.numbered_lines(400000, 9)     # 4 MB
WRITTEN_IN_PARTS = [("br 400000", ["br", "400000"], [b"<BR>" * 400000]),
                    ("page", ["page", "T", "notes.txt"], c.page_file("T", "notes.txt"))]


def reflinked_copy(small):
    """A copy of the output file that shares its blocks (cp --reflink):
    None, or why it could not be made."""
    done = subprocess.run(["cp", "--reflink=always", os.path.join(small, "out.html"),
                           os.path.join(small, "copy.html")], capture_output=True)
    return done.stderr.decode(errors="replace").strip() if done.returncode else None


def over_longer_file_on(pieces, where, room_of, whole, prepare=None, at=0):
    """The output (of BIG_TEXT shown) over LONGEST from its byte `at`, on
    `where`, a kind of disk or one of LAYERS, after `prepare(small)` (None,
    or why it could not be done), left with `room_of(output size)` bytes (on
    a layer, in its quota; None: all that it has): the file ends `whole`
    (its bytes before `at`, the output, the next command's bytes, the rest of
    its old bytes) or as it was; a copy that shares its blocks keeps its
    bytes either way."""
    opening = "1<> a longer file"

    def special(command, folder, convention):
        output = output_of(pieces, convention, BIG_TEXT)
        room = room_of and room_of(len(output))
        reasons = []

        def set_up(small):
            write_text(folder, BIG_TEXT)
            with open(os.path.join(small, "out.html"), "wb") as f:
                f.write(LONGEST)
            reasons.append(prepare and prepare(small))

        def work(small):
            if reasons[0]:
                return reasons
            rooms = [free_room(small)]
            problems = run_into(command, folder, small, opening,
                                placed=lambda fd: os.lseek(fd, at, os.SEEK_SET),
                                between=lambda: rooms.append(free_room(small)))
            if whole:
                problems += ends_whole(small, LONGEST, opening, output, at)
            else:
                problems += ends_as_it_was(small, LONGEST, opening, at)
                # A disk the run did not write to keeps its room to the byte
                # (a quota is the subvolume's, not its disk's).
                if where not in LAYERS and rooms[1] != rooms[0]:
                    problems.append(f"the disk has {rooms[1]} bytes free after the run, "
                                    f"it had {rooms[0]}")
            copy = os.path.join(small, "copy.html")
            if os.path.exists(copy):
                with open(copy, "rb") as f:
                    problems += differences(f.read(), LONGEST, "the copy sharing its blocks")
            return problems

        if where in LAYERS:
            return on_layer(folder, where, work, room, set_up)

        def on_disk(small):
            set_up(small)
            if room is not None and not reasons[0]:
                fill(small, room)
            return work(small)
        return on_small(folder, where, on_disk)
    return special


# label, disk or layer, the room left (of the output's size), whether the
# file ends whole, what is done first, where the descriptor stands.
OVER_ANOTHER_ROWS = [
    ("a nearly full btrfs (room for a quarter of the output)", "btrfs",
     lambda out: out // 4, False, None, 0),
    ("a btrfs with room", "btrfs", None, True, None, 0),
    # Not on a block's edge: the clone moves the block's first 7 bytes too.
    ("a btrfs with room, from byte 7 of the file", "btrfs", None, True, None, 7),
    ("a btrfs subvolume whose quota has room for half the output", "btrfs quota",
     lambda out: out // 2, False, None, 0),
    ("a btrfs subvolume whose quota has room", "btrfs quota",
     lambda out: out + (1 << 20), True, None, 0),
    ("an overlayfs over a btrfs subvolume whose quota has room for half the output",
     "overlayfs over btrfs quota", lambda out: out // 2, False, None, 0),
    ("an overlayfs over a btrfs subvolume whose quota has room", "overlayfs over btrfs quota",
     lambda out: out + (1 << 20), True, None, 0),
    # FUSE clones nothing: with all the room it wants the file is left as it was.
    ("a bindfs (FUSE) over a btrfs subvolume whose quota has room", "bindfs over btrfs quota",
     lambda out: out + (1 << 20), False, None, 0),
    # Room for the first write, not for all: XFS refuses a write it has not
    # the room for whole.
    ("a nearly full XFS, the file's blocks shared with a copy (room for three quarters of "
     "the output)", "xfs", lambda out: out * 3 // 4, False, reflinked_copy, 0),
    ("an XFS with room, the file's blocks shared with a copy", "xfs", None, True,
     reflinked_copy, 0),
]


# Where the output ends in the file it goes over, on a disk that copies on
# writing: the clone takes whole blocks but for the file's last, so the
# file's bytes after the output in its last block go with it.
OUTPUT_ENDS = [
    ("inside the file's last block, which is not whole", 4196),
    ("at the file's end", 4120),
    ("past the file's end", 100),
]


def output_ends(length):
    """`br 1030` (4,120 bytes) over a file of `length` bytes on a btrfs with
    room: the output, then the rest of the file's old bytes."""
    def special(command, folder, convention):
        before = (b"old-" * length)[:length]

        def work(small):
            with open(os.path.join(small, "out.html"), "wb") as f:
                f.write(before)
            problems = run_into(command, folder, small, "1<> a longer file")
            return problems + ends_whole(small, before, "1<> a longer file", b"<BR>" * 1030)
        return on_small(folder, "btrfs", work)
    return special


# ------------------------------------- a write that fails part way through

WRITE_FAULTS = [("the second write fails with EIO", "write:error=EIO:when=2"),
                ("the second write fails with ENOSPC", "write:error=ENOSPC:when=2")]
IN_PLACE_KINDS = ("ext2/ext3", "tmpfs")


def on_in_place_disk(folder, work):
    """`work(folder)` where the case's folder is on a disk known to
    overwrite in place; elsewhere on a tmpfs mounted in it."""
    kind = subprocess.run(["stat", "-f", "-c", "%T", folder], capture_output=True,
                          text=True).stdout.strip()
    if kind in IN_PLACE_KINDS:
        return work(folder)
    return on_small(folder, "tmpfs", work, size=16 << 20)


def write_fails(fault):
    """The output over the start of a longer file on a disk that overwrites
    in place, with `fault` put into the program's writes (strace's -e
    inject): the bytes written over come back, no more and no fewer."""
    opening = "1<> a longer file"

    def special(command, folder, convention):
        def work(disk):
            write_text(folder, BIG_TEXT)
            with open(os.path.join(disk, "out.html"), "wb") as f:
                f.write(LONGEST)
            log = disk.rstrip("/") + ".calls"  # beside the folder
            traced = ["strace", "-o", log, "-e", "trace=write", "-e", f"inject={fault}"]
            problems = run_into(traced + command, folder, disk, opening)
            with open(log) as f:
                if "(INJECTED)" not in f.read():
                    problems.append(f"the fault {fault} never came: the output was written "
                                    f"in one call")
            os.unlink(log)
            return problems + ends_as_it_was(disk, LONGEST, opening)
        return on_in_place_disk(folder, work)
    return special


def no_strace_or_wine(runner):
    return not_under_wine(runner) or cannot_trace(runner.program)


# ------------------------------------ a ">>" descriptor past its file's end

def past_its_end(pieces, limit):
    """A ">>" descriptor that stands 3 MB past its file's end: written
    through, then the file emptied from elsewhere (": > log", logrotate's
    copytruncate).  The run appends at byte 0; under a size limit of `limit`
    bytes (None: no limit) smaller than its output the file ends empty, then
    takes the next command's bytes at byte 0."""
    opening = ">>"

    def special(command, folder, convention):
        output = output_of(pieces, convention)
        write_text(folder)
        path = os.path.join(folder, "out.html")

        def placed(fd):
            os.write(fd, c.numbered_lines(375000, 7))
            os.truncate(path, 0)
        preexec = limit and (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        problems = run_into(command, folder, folder, opening, preexec, placed)
        if limit is not None and limit < len(output):
            return problems + ends_as_it_was(folder, b"", opening)
        return problems + ends_whole(folder, b"", opening, output)
    return special


PAST_END_LIMITS = [("a size limit of a block", 4096), ("no size limit", None)]


# ---------------------------------------------- a set-group-ID file

SET_GROUP_ID = 0o2775


def set_group_id_file(pieces, args, opening):
    """A file of mode 2775 owned by nobody, written to by the program run as
    nobody (a copy of it in the case's folder, which nobody owns) under a
    size limit that stops the run part way: the kernel clears the
    set-group-ID bit on the write; taken back, the file has its bytes and its
    mode as they were."""
    def special(command, folder, convention):
        who = pwd.getpwnam("nobody")
        output = output_of(pieces, convention)
        at = len(command) - len(args) - 1  # the program, after any emulator
        program = os.path.join(folder, "sys.exe")
        shutil.copy(command[at], program)
        os.chmod(program, 0o755)
        os.chown(folder, who.pw_uid, who.pw_gid)
        os.chmod(folder, 0o755)
        write_text(folder)
        before = lay_out_output(folder, opening)
        out = os.path.join(folder, "out.html")
        os.chown(out, who.pw_uid, who.pw_gid)
        os.chmod(out, SET_GROUP_ID)
        limit = len(before) + 4096 if opening == ">>" else len(output) // 2

        def as_nobody():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            os.setgroups([])
            os.setgid(who.pw_gid)
            os.setuid(who.pw_uid)
        # Started from inside the folder: nobody may not pass the folders
        # above it.
        problems = run_into(command[:at] + ["./sys.exe"] + command[at + 1:], folder, folder,
                            opening, as_nobody)
        mode = os.stat(out).st_mode & 0o7777
        if mode != SET_GROUP_ID:
            problems.append(f"the file's mode is {mode:o}, it was {SET_GROUP_ID:o}")
        return problems + ends_as_it_was(folder, before, opening)
    return special


def no_nobody(runner):
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        return "no user nobody"
    return not_under_wine(runner)


# ------------------------------- more of the old bytes than can be held

HUGE = 300 << 20  # a file whose first 280,000,000 bytes the output writes over


def large_differences(got, want, what):
    """differences(), shown for the first MiB that differs."""
    step = 1 << 20
    if got == want:
        return []
    at = next((i for i in range(0, max(len(got), len(want)), step)
               if got[i:i + step] != want[i:i + step]), 0)
    sizes = [] if len(got) == len(want) else [f"{what} has {len(got)} bytes, want {len(want)}"]
    return sizes + differences(got[at:at + step], want[at:at + step], f"{what} from byte {at}")


def over_more_than_held(command, folder, convention):
    """280,000,000 bytes over the start of a 300 MiB file of bytes that are
    not zeros, on a tmpfs: more of its old bytes than a run holds.  The run
    stops where it would write over the 256 MiB it holds, and puts them
    back: the file is as it was."""
    opening = "1<> a longer file"

    def work(disk):
        before = os.urandom(HUGE)
        with open(os.path.join(disk, "out.html"), "wb") as f:
            f.write(before)
        problems = run_into(command, folder, disk, opening)
        with open(os.path.join(disk, "out.html"), "rb") as f:
            got = f.read()
        return problems + large_differences(got, AFTER + before[len(AFTER):], "the file")
    return on_small(folder, "tmpfs", work, size=HUGE + (16 << 20))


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
        cases += [Case(f"{keyword} >> past its file's end, emptied from elsewhere, {label}", args,
                       special=past_its_end(pieces, limit), skip=not_under_wine)
                  for label, limit in PAST_END_LIMITS]
    cases += [Case(f"{keyword} 1<> a longer file on {label}", args,
                   special=over_longer_file_on(pieces, where, room_of, whole, prepare, at),
                   skip=needs(where))
              for keyword, args, pieces in WRITTEN_IN_PARTS
              for label, where, room_of, whole, prepare, at in OVER_ANOTHER_ROWS]
    cases += [Case(f"br 1030 1<> a file on a btrfs with room, the output ending {label}",
                   ["br", "1030"], special=output_ends(length), skip=needs("btrfs"))
              for label, length in OUTPUT_ENDS]
    cases += [Case(f"{keyword} 1<> a longer file, {label}", args, special=write_fails(fault),
                   skip=no_strace_or_wine)
              for keyword, args, pieces in WRITTEN_IN_PARTS for label, fault in WRITE_FAULTS]
    keyword, args, pieces = OUTPUTS[0]
    cases += [Case(f"{keyword} {opening}, set-group-ID (2775) and nobody's, run as nobody "
                   f"and taken back", args, special=set_group_id_file(pieces, args, opening),
                   skip=no_nobody)
              for opening in (">>", "1<> a longer file")]
    cases.append(Case("br 70000000 1<> a 300 MiB file, more of its bytes written over than "
                      "are held", ["br", "70000000"], special=over_more_than_held,
                      skip=needs("tmpfs")))
    return cases

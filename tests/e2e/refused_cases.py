# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""A page written over its own file when the system refuses part of it: a
full file system, a file size limit, a write or a read that fails.  The file
ends as exactly the page, or exactly as it was (its bytes, its length, its
mode and its hard links), never the start of a page over the rest of the
old file; nothing goes to standard error and the exit status is 0."""

import contextlib
import functools
import os
import resource
import shutil
import subprocess

import cases as c
from case_types import Case, differences, expected_bytes
from disks import cannot_mount, fill, free_room, on_layer, on_small
from platform_cases import EVERY_FILE_PAGE as PAGES, finish, start, under_wine
from program_file_cases import has_interpreter


# 40,960 bytes of lines whose page outgrows them in either convention.
TEXT = c.numbered_lines(5120, 7)
MODE = 0o640


def args_of(keyword, operands, path="notes.txt"):
    return [keyword.split()[0]] + operands + [path]


def page_of(pieces, text, convention):
    return expected_bytes(pieces, {"notes.txt": text}, convention)


# ------------------------------------------------------------ what may end

def kept_as_it_was(folder, original, link_ino, blocks=None):
    """The file as it was: bytes, length, mode, the hard link beside it and,
    where `blocks` is given, the room it takes."""
    path = os.path.join(folder, "notes.txt")
    info = os.stat(path)
    problems = differences(open(path, "rb").read(), original, "the file")
    if blocks is not None and info.st_blocks != blocks:
        problems.append(f"the file takes {info.st_blocks} blocks, it took {blocks}")
    if info.st_mode & 0o777 != MODE:
        problems.append(f"the file's mode is {info.st_mode & 0o777:o}, want {MODE:o}")
    if info.st_ino != link_ino or info.st_nlink != 2:
        problems.append("the file is no longer the one its hard link names")
    return problems


def the_page(folder, page):
    with open(os.path.join(folder, "notes.txt"), "rb") as f:
        return differences(f.read(), page, "the file")


def lay_out(folder, text):
    """The file, with a mode of its own and a hard link beside it; the
    link's inode number."""
    path = os.path.join(folder, "notes.txt")
    with open(path, "wb") as f:
        # Each 4 KiB block of zeros a hole: a sparse file.
        for at in range(0, len(text), 4096):
            block = text[at:at + 4096]
            if block.count(0) == len(block) == 4096:
                f.seek(at + 4096)
            else:
                f.write(block)
        f.truncate(len(text))
    os.chmod(path, MODE)
    link = os.path.join(folder, "notes.link")
    with contextlib.suppress(FileNotFoundError):
        os.unlink(link)
    os.link(path, link)
    return os.stat(link).st_ino


def cannot_trace(program):
    """Why the program's own calls cannot be seen with strace, or None."""
    if os.environ.get("HTMLPIECES_EMULATOR"):
        return "faults are put into the program's own system calls, not an emulator's"
    if shutil.which("strace") is None:
        return "no strace"
    if has_interpreter(program):
        # Its loader reads the libraries first, and LeakSanitizer stops a
        # traced program.
        return "the program is linked dynamically"
    return None


def can_trace(command):
    return cannot_trace(command[0]) is None


def run_over_file(command, folder, preexec=None, refused=False, inject=None, time_kept=True):
    """Runs `command` with the file opened for reading and writing as its
    standard output, from the file's start, with the fault `inject` put into
    its system calls (strace's -e inject).  A page `refused` must not touch
    the file at all, not even to put it back: its time of change stays, and
    where the program's calls can be seen, none may write to it or set it to
    another length."""
    log = folder.rstrip("/") + ".calls"  # beside the folder: its file system may be full
    seen = refused and can_trace(command)
    if inject or seen:
        command = (["strace", "-o", log, "-e", "trace=read,write,pwrite64,ftruncate,fallocate"]
                   + (["-e", f"inject={inject}"] if inject else []) + command)
    path = os.path.join(folder, "notes.txt")
    os.utime(path, ns=(0, 0))  # a time no write can leave
    fd = os.open(path, os.O_RDWR)
    proc = start(command, folder, fd, preexec=preexec)
    os.close(fd)
    _, problems = finish(proc, 60)
    if refused and time_kept and os.stat(path).st_mtime_ns != 0:
        problems.append("the file was written to although the page was refused: "
                        "its time of change moved")
    if seen:
        with open(log) as f:
            touched = [call for call in f if call.split("(")[0] in ("write", "pwrite64", "ftruncate")
                       and call.split("(")[1].startswith("1,")
                       and not call.startswith(f"ftruncate(1, {len(TEXT)})")]
        os.unlink(log)
        if touched:
            problems.append(f"the file was written to although the page was refused: "
                            f"{touched[0].strip()[:100]}")
    return problems


# ------------------------------------------------------ a full file system

def on_small_file_system(pieces, kind, full):
    """The file on a file system of 128 KiB, taken up by the file and a
    filler to the last block (`full`), or left with room for the whole page:
    where nothing can be reserved (ext2, Wine), the page must find all of
    its room free, since a file system that copies on writing needs it."""
    def special(command, folder, convention):
        def work(small):
            ino = lay_out(small, TEXT)
            if full:
                fill(small)
            blocks = os.stat(os.path.join(small, "notes.txt")).st_blocks
            problems = run_over_file(command, small, refused=full)
            if full:
                return problems + kept_as_it_was(small, TEXT, ino, blocks)
            return problems + the_page(small, page_of(pieces, TEXT, convention))
        return on_small(folder, kind, work)
    return special


# --------------------------------------------------------- a size limit

def under_size_limit(pieces, limit_of):
    """A file size limit of `limit_of(file, page)` bytes: where the page does
    not fit under it, the file stays as it was."""
    def special(command, folder, convention):
        page = page_of(pieces, TEXT, convention)
        limit = limit_of(len(TEXT), len(page))
        ino = lay_out(folder, TEXT)
        problems = run_over_file(
            command, folder, lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)),
            refused=limit < len(page))
        if limit < len(page):
            return problems + kept_as_it_was(folder, TEXT, ino)
        return problems + the_page(folder, page)
    return special


LIMITS = [
    ("below the file's size", lambda text, page: text - 1),
    ("between the file's size and the page's", lambda text, page: page - 1),
    ("the page's size", lambda text, page: page),
    ("above the page's size", lambda text, page: page + 4096),
]


def not_under_wine(runner):
    if any(os.path.basename(word).startswith("wine") for word in runner.emulator):
        return ("a Windows program has no file size limit to ask, and Wine itself is "
                "ended by SIGXFSZ when a write reaches it")
    return None


# ------------------------------------------- faults put into system calls

def injected(fault, pieces, want):
    """The program run under strace with `fault` put into its system calls
    (strace's -e inject); `want` is "page" or "kept"."""
    def special(command, folder, convention):
        ino = lay_out(folder, TEXT)
        problems = run_over_file(command, folder, inject=fault)
        if want == "kept":
            return problems + kept_as_it_was(folder, TEXT, ino)
        return problems + the_page(folder, page_of(pieces, want, convention))
    return special


def no_strace_here(runner):
    return cannot_trace(runner.program)


# The first read is the one that holds the file; the first write is the
# page's head, the ones after it its text and tail.
FAULTS = [
    ("the read of the file fails", "read:error=EIO:when=1", "kept"),
    # As when the file was cut short between its size and its read.
    ("the read of the file ends at once", "read:retval=0:when=1", b""),
    ("the write after the head fails", "write:error=ENOSPC:when=2", "kept"),
    ("the last write fails", "write:error=EFBIG:when=3+", "kept"),
    ("the file system reserves nothing", "fallocate:error=EOPNOTSUPP", TEXT),
]


def full_without_reserving(pieces):
    """A file system that reserves nothing, full: the free room it shows
    decides."""
    def special(command, folder, convention):
        def work(small):
            ino = lay_out(small, TEXT)
            fill(small)
            problems = run_over_file(command, small, refused=True,
                                     inject="fallocate:error=EOPNOTSUPP")
            return problems + kept_as_it_was(small, TEXT, ino)
        return on_small(folder, "tmpfs", work)
    return special


def nearly_full(kind, free, time_kept=True):
    """A file system of `kind` with `free` bytes left, too few for the page
    (ext4: a page with a 4 KiB title needs five blocks more than its file;
    ext2, which reserves nothing: `free` holds what the page adds to the
    file, not the whole page, which a file system that copies on writing
    would need): the file keeps its bytes, the room it took (ext4 would keep,
    past the file's end, the blocks it found before it ran out) and, unless
    not `time_kept`, its time of change: ext4's driver marks an ext2 file
    changed before it finds that it cannot reserve."""
    def special(command, folder, convention):
        def work(small):
            ino = lay_out(small, TEXT)
            fill(small)
            filler = os.path.join(small, "filler")
            os.truncate(filler, os.path.getsize(filler) - free)
            blocks = os.stat(os.path.join(small, "notes.txt")).st_blocks
            problems = run_over_file(command, small, refused=True, time_kept=time_kept)
            return problems + kept_as_it_was(small, TEXT, ino, blocks)
        return on_small(folder, kind, work)
    return special


def long_head(command, folder, convention):
    """A head longer than the output buffer (a title of 131,071 LFs, which
    the Windows text convention doubles past the buffer's 256 KiB) cannot be
    held back until the page's length is known: there the file is left as
    it was; natively the head fits, and the file is the page."""
    ino = lay_out(folder, TEXT)
    problems = run_over_file(command, folder, refused=convention == "windows")
    if convention == "windows":
        return problems + kept_as_it_was(folder, TEXT, ino)
    return problems + the_page(folder, page_of(c.page_file(LONG_LFS, "notes.txt"), TEXT,
                                               convention))


LONG_LFS = "\n" * 131071


def no_long_command_line(runner):
    if any(os.path.basename(word).startswith("wine") for word in runner.emulator):
        return "a Windows command line holds at most 32,767 characters"
    return None


# ------------------- disks that copy on writing, shared blocks, sparse files

def reflinked_copy(small):
    """A copy of the file that shares its blocks (XFS, btrfs)."""
    done = subprocess.run(["cp", "--reflink=always", os.path.join(small, "notes.txt"),
                           os.path.join(small, "copy.txt")], capture_output=True)
    return done.stderr.decode(errors="replace").strip() if done.returncode else None


def run_from_start(command, small, refused):
    return run_over_file(command, small, refused=refused)


def over_file_on(pieces, kind, leave, refused, text=TEXT, prepare=None, run=run_from_start,
                 size=None, mount=on_small):
    """The page over its own file on a small disk of `kind` (`size` bytes, or
    the least it can be), filled to `leave(page, file)` bytes free, of the
    page's and the file's sizes, after `prepare(small)` (None, or why it
    could not be done), run by `run(command, small, refused)` (its
    problems).  `refused`: the file keeps its bytes, length, mode, links,
    blocks and time of change, and the disk its free room; else the file is
    the page.  A copy that `prepare` made beside the file keeps its bytes
    either way.  `leave` None: the disk is not filled (it has no size).
    `mount(folder, kind, work, size)` makes the disk."""
    def special(command, folder, convention):
        page = page_of(pieces, text, convention)

        def work(small):
            ino = lay_out(small, text)
            reason = prepare and prepare(small)
            if reason:
                return [reason]
            if leave is not None:
                fill(small, leave(len(page), len(text)))
                if kind in ("ext4", "tmpfs"):
                    take_the_excess(small, leave(len(page), len(text)))
            blocks = os.stat(os.path.join(small, "notes.txt")).st_blocks
            room = free_room(small)
            problems = run(command, small, refused)
            if refused:
                problems += kept_as_it_was(small, text, ino, blocks)
                if free_room(small) != room:
                    problems.append(f"the disk has {free_room(small)} bytes free, it had {room}")
            else:
                problems += the_page(small, page)
            copy = os.path.join(small, "copy.txt")
            if os.path.exists(copy):
                with open(copy, "rb") as f:
                    problems += differences(f.read(), text, "the copy sharing its blocks")
            return problems
        return mount(folder, kind, work, size)
    return special


def take_the_excess(small, wanted):
    """fill leaves its room to within a block: a row that counts blocks
    gets exactly `wanted` bytes free, what is left over taken by a file."""
    excess = free_room(small) - wanted
    if excess > 0:
        with open(os.path.join(small, "excess"), "wb") as f:
            f.write(b"x" * excess)
            os.fsync(f.fileno())
        os.sync()


# A few KiB more than the page adds to its file, far less than the page: the
# room a disk that overwrites in place needs, not one that copies on writing.
def room_for_what_it_adds(page, text):
    return page - text + (16 << 10)


def room_for_all(page, text):
    return page + (1 << 20)


# "start", a hole, "end" (lay_out makes each block of zeros a hole): 300 KiB
# that take two blocks, more than a 128 KiB disk holds once the page fills
# the hole.
SPARSE = b"start\n" + bytes(300 << 10) + b"end\n"
# One that fits: a 40 KiB hole.
SMALL_SPARSE = b"start\n" + bytes(40 << 10) + b"end\n"


# Two holes under the page: the first reserved, the second refused.
TWO_HOLES = b"a\n" + bytes(8 << 10) + b"b\n" + bytes(8 << 10) + b"c\n"


def second_reservation_fails(pieces):
    """A reservation that runs out part way (put into the second fallocate
    with strace): what the first reserved is given back, and the file keeps
    its bytes and the room it took (its time of change may move)."""
    def special(command, folder, convention):
        def work(small):
            ino = lay_out(small, TWO_HOLES)
            blocks = os.stat(os.path.join(small, "notes.txt")).st_blocks
            room = free_room(small)
            problems = run_over_file(command, small, inject="fallocate:error=ENOSPC:when=2")
            problems += kept_as_it_was(small, TWO_HOLES, ino)
            # ext4 may keep a block of the extent tree the reservation grew:
            # the file's own map, not room taken for the page's bytes.
            block = os.statvfs(small).f_frsize
            now = os.stat(os.path.join(small, "notes.txt")).st_blocks
            if not blocks <= now <= blocks + block // 512:
                problems.append(f"the file takes {now} blocks, it took {blocks}")
            if not room - block <= free_room(small) <= room:
                problems.append(f"the disk has {free_room(small)} bytes free, it had {room}")
            return problems
        return on_small(folder, "ext4", work)
    return special


def page_blocks(page, text, block=4096):
    return -(-page // block) - (-(-text // block))


def exactly_enough(small_by):
    """Free room of exactly the 4 KiB blocks the page adds to its file on a
    tmpfs (`small_by` 0), or one block less (1)."""
    return lambda page, text: (page_blocks(page, text) - small_by) * 4096


# label, kind of disk, the room left (of the page's and the file's sizes),
# refused, the file's bytes, what is done before (None, or why it failed).
DISK_ROWS = [
    ("a nearly full btrfs (room for what the page adds, not for all)", "btrfs",
     room_for_what_it_adds, True, TEXT, None),
    ("a btrfs with room", "btrfs", room_for_all, False, TEXT, None),
    ("a nearly full XFS, its blocks shared with a copy", "xfs", room_for_what_it_adds,
     True, TEXT, reflinked_copy),
    ("an XFS with room, its blocks shared with a copy", "xfs", room_for_all, False, TEXT,
     reflinked_copy),
    ("a nearly full XFS, its blocks its own", "xfs", room_for_what_it_adds, False, TEXT,
     None),
    ("a btrfs with room, its blocks shared with a copy", "btrfs", room_for_all, False, TEXT,
     reflinked_copy),
    ("an ext4 smaller than the file's holes", "ext4", lambda page, text: 0 + (64 << 10),
     True, SPARSE, None),
    ("a tmpfs smaller than the file's holes", "tmpfs", lambda page, text: 64 << 10, True,
     SPARSE, None),
    ("an ext4 with room for the file's holes", "ext4", lambda page, text: 64 << 10, False,
     SMALL_SPARSE, None),
    ("a tmpfs with exactly the room the page adds", "tmpfs", exactly_enough(0), False, TEXT,
     None),
    ("a tmpfs with a block less than the page adds", "tmpfs", exactly_enough(1), True, TEXT,
     None),
    # ext4 writes in place: what the page adds, and a block for the file's
    # map, is all it needs (its blocks are 1 KiB here).
    ("a nearly full ext4 (room for what the page adds, not for all)", "ext4",
     room_for_what_it_adds, False, TEXT, None),
    ("an ext4 with exactly the blocks the page adds, none for the file's map", "ext4",
     lambda page, text: page_blocks(page, text, 1024) * 1024, True, TEXT, None),
    # A RAM disk that reports no size has the room memory has.
    ("a tmpfs of no set size (size=0)", "tmpfs size=0", None, False, TEXT, None),
    ("a ramfs", "ramfs", None, False, TEXT, None),
]
# A Windows program cannot tell what a Linux disk does on overwriting:
# under Wine the whole page must fit in what is free, so a page that only
# fits where the disk overwrites in place is refused there.
IN_PLACE_ONLY = {"a nearly full XFS, its blocks its own",
                 "a tmpfs with exactly the room the page adds",
                 "a nearly full ext4 (room for what the page adds, not for all)",
                 "a tmpfs of no set size (size=0)", "a ramfs"}


def as_windows_sees(rows):
    return [(label, kind, leave, refused or label in IN_PLACE_ONLY, text, prepare)
            for label, kind, leave, refused, text, prepare in rows]


# ----------------------------------- layers, and a place off a block's start

def layer_rows(pieces):
    """A page over its own file under a quota that holds far less than the
    page, and one with room: the page, through the layer where it can
    clone; else the file as it was (the copy beside, cut off again, moves
    its time of change)."""
    return [
        ("a btrfs subvolume under a quota smaller than the page", "btrfs quota",
         lambda page, text: 64 << 10, "kept"),
        ("a btrfs subvolume under a quota with room", "btrfs quota",
         lambda page, text: 4 << 20, "page"),
        ("overlayfs over a btrfs quota smaller than the page", "overlayfs over btrfs quota",
         lambda page, text: 64 << 10, "kept"),
        ("overlayfs over a btrfs quota with room", "overlayfs over btrfs quota",
         lambda page, text: 4 << 20, "page"),
        # FUSE clones nothing: refused before the first byte, whatever room.
        ("bindfs over a btrfs quota with room", "bindfs over btrfs quota",
         lambda page, text: 4 << 20, "untouched"),
    ]


def over_file_on_layer(pieces, layer, room, want):
    def special(command, folder, convention):
        page = page_of(pieces, TEXT, convention)
        state = {}

        def set_up(small):
            state["ino"] = lay_out(small, TEXT)

        def work(small):
            blocks = os.stat(os.path.join(small, "notes.txt")).st_blocks
            problems = run_over_file(command, small, refused=want == "untouched")
            if want == "page":
                return problems + the_page(small, page)
            return problems + kept_as_it_was(small, TEXT, state["ino"],
                                             blocks if want == "untouched" else None)
        return on_layer(folder, layer, work, room(len(page), len(TEXT)), set_up)
    return special


def beside_under_size_limit(pieces, limit_of, refused):
    """btrfs writes the page beside the file first, in a file of its own:
    a size limit just past the page's end takes the whole page, one short of
    it refuses it before the first byte, never in place instead."""
    def special(command, folder, convention):
        page = page_of(pieces, TEXT, convention)

        def work(small):
            ino = lay_out(small, TEXT)
            limit = limit_of(len(page))
            problems = run_over_file(
                command, small,
                lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)), refused=refused)
            if refused:
                return problems + kept_as_it_was(small, TEXT, ino)
            return problems + the_page(small, page)
        return on_small(folder, "btrfs", work)
    return special


def bound_into_another_disk(pieces, limit_of, refused):
    """A btrfs file bound (mount --bind) over a name in a folder of another
    disk: the copy beside cannot be a file of its own in that folder, and
    goes past the file's end, where a size limit short of the copy's end
    refuses it, never in place instead."""
    def special(command, folder, convention):
        page = page_of(pieces, TEXT, convention)

        def work(small):
            ino = lay_out(small, TEXT)
            other = os.path.join(folder, "other")
            os.makedirs(other, exist_ok=True)
            open(os.path.join(other, "notes.txt"), "wb").close()
            bound = subprocess.run(["mount", "--bind", os.path.join(small, "notes.txt"),
                                    os.path.join(other, "notes.txt")], capture_output=True)
            if bound.returncode:
                return [f"mount --bind: {bound.stderr.decode(errors='replace').strip()}"]
            try:
                limit = limit_of(len(page))
                problems = run_over_file(
                    command, other,
                    lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)),
                    refused=refused)
            finally:
                subprocess.run(["umount", os.path.join(other, "notes.txt")], capture_output=True)
            if refused:
                return problems + kept_as_it_was(small, TEXT, ino)
            return problems + the_page(small, page)
        return on_small(folder, "btrfs", work)
    return special


HEADER = b"header\n"


def from_byte_7(pieces, kind, leave=None, refused=False):
    """"{ printf 'header\\n'; sys.exe page ...; } 1<>notes.txt": the page
    goes over its file from byte 7, off a block's start, and shows the file
    as the header left it; the file ends right after it."""
    def special(command, folder, convention):
        def work(small):
            lay_out(small, TEXT)
            path = os.path.join(small, "notes.txt")
            fd = os.open(path, os.O_RDWR)
            os.write(fd, HEADER)
            text = open(path, "rb").read()
            if leave is not None:
                fill(small, leave)
            os.utime(path, ns=(0, 0))
            proc = start(command, small, fd)
            os.close(fd)
            _, problems = finish(proc, 60)
            if refused:
                if os.stat(path).st_mtime_ns != 0:
                    problems.append("the file was written to although the page was refused")
                return problems + differences(open(path, "rb").read(), text, "the file")
            return problems + differences(open(path, "rb").read(),
                                          HEADER + page_of(pieces, text, convention), "the file")
        return on_small(folder, kind, work)
    return special


def injected_on(kind, fault, pieces, want):
    """A fault put into the program's calls with the file on a disk of
    `kind`: a write that fails on btrfs fails beside the file."""
    def special(command, folder, convention):
        return on_small(folder, kind,
                        lambda small: injected(fault, pieces, want)(command, small, convention))
    return special


def refused_then_next(pieces):
    """"{ sys.exe page ...; echo NEXT; } 1<>notes.txt" with the page's
    second write refused: the file as it was, and the next command's bytes
    at its start, where the descriptor was put back."""
    def special(command, folder, convention):
        ino = lay_out(folder, TEXT)
        command = ["strace", "-o", "/dev/null", "-e", "trace=write",
                   "-e", "inject=write:error=ENOSPC:when=2"] + command
        fd = os.open(os.path.join(folder, "notes.txt"), os.O_RDWR)
        proc = start(command, folder, fd)
        _, problems = finish(proc, 60)
        os.write(fd, b"NEXT\n")
        os.close(fd)
        return problems + kept_as_it_was(folder, b"NEXT\n" + TEXT[5:], ino)
    return special


def disk_kind_cases(keyword, args, pieces):
    """The page over its own file on disks that copy on writing, with blocks
    shared with a copy, with holes, and with exactly the room it needs."""
    mountable = lambda kind: lambda runner: cannot_mount(kind)
    rows = as_windows_sees(DISK_ROWS) if under_wine() else DISK_ROWS
    return [Case(f"{keyword} over its own file on {label}", args,
                 special=over_file_on(pieces, kind, leave, refused, text, prepare),
                 skip=mountable(kind))
            for label, kind, leave, refused, text, prepare in rows] + [
        Case(f"{keyword} over its own file with two holes, the second reservation refused", args,
             special=second_reservation_fails(pieces),
             skip=lambda runner: no_strace_here(runner) or cannot_mount("ext4"))] + [
        Case(f"{keyword} over its own file on {label}", args,
             special=over_file_on_layer(pieces, layer, room, want),
             skip=functools.partial(lambda layer, runner: not_under_wine(runner)
                                    or cannot_mount(layer), layer))
        for label, layer, room, want in layer_rows(pieces)] + [
        Case(f"{keyword} over its own file on a btrfs, a size limit {label}", args,
             special=beside_under_size_limit(pieces, limit_of, refused),
             skip=lambda runner: not_under_wine(runner) or cannot_mount("btrfs"))
        for label, limit_of, refused in [
            ("a block past the page's end", lambda page: page + 4096, False),
            ("a byte short of the page", lambda page: page - 1, True)]] + [
        Case(f"{keyword} over its own file on a btrfs, bound into a folder of another disk, "
             f"{label}", args, special=bound_into_another_disk(pieces, limit_of, refused),
             skip=lambda runner: not_under_wine(runner) or cannot_mount("btrfs"))
        for label, limit_of, refused in [
            ("no size limit", lambda page: resource.RLIM_INFINITY, False),
            ("a size limit a block past the page's end", lambda page: page + 4096, True)]] + [
        Case(f"{keyword} over its own file from byte 7 on {label}", args,
             special=from_byte_7(pieces, kind, leave, refused),
             skip=functools.partial(lambda kind, runner: cannot_mount(kind), kind))
        for label, kind, leave, refused in [
            ("an ext4", "ext4", None, False), ("a tmpfs", "tmpfs", None, False),
            ("a btrfs", "btrfs", None, False),
            ("a nearly full btrfs", "btrfs", 16 << 10, True)]] + [
        Case(f"{keyword} over its own file on a {kind}, {label}", args,
             special=injected_on(kind, fault, pieces, want),
             skip=functools.partial(lambda kind, runner: no_strace_here(runner)
                                    or cannot_mount(kind), kind))
        for kind in ("ext4", "btrfs", "xfs") for label, fault, want in FAULTS
        if "write" in fault] + [
        Case(f"{keyword} over its own file, its second write refused, then the next command",
             args, special=refused_then_next(pieces), skip=no_strace_here)]


def refused_cases():
    cases = [Case("page with a title of 131,071 LFs over its own file",
                  ["page", LONG_LFS, "notes.txt"], special=long_head, skip=no_long_command_line),
             Case("page with a 4 KiB title over its own file on a nearly full ext4",
                  ["page", "t" * 4096, "notes.txt"], special=nearly_full("ext4", 2048),
                  skip=lambda runner: cannot_mount("ext4")),
             Case("page over its own file on an ext2 with room for what it adds, not for all",
                  ["page", "T", "notes.txt"], special=nearly_full("ext2", 8192, time_kept=False),
                  skip=lambda runner: cannot_mount("ext2"))]
    for keyword, operands, pieces in PAGES:
        args = args_of(keyword, operands)
        for kind in ("tmpfs", "ext2", "ext4"):
            skip = functools.partial(lambda kind, runner: cannot_mount(kind), kind)
            cases += [
                Case(f"{keyword} over its own file on a full {kind}", args,
                     special=on_small_file_system(pieces, kind, True), skip=skip),
                Case(f"{keyword} over its own file on a small {kind} with room", args,
                     special=on_small_file_system(pieces, kind, False), skip=skip),
            ]
        cases += [Case(f"{keyword} over its own file, a size limit {label}", args,
                       special=under_size_limit(pieces, limit_of), skip=not_under_wine)
                  for label, limit_of in LIMITS]
        cases += [Case(f"{keyword} over its own file, {label}", args,
                       special=injected(fault, pieces, want), skip=no_strace_here)
                  for label, fault, want in FAULTS]
        cases += disk_kind_cases(keyword, args, pieces)
        cases.append(Case(f"{keyword} over its own file, a full tmpfs that reserves nothing",
                          args, special=full_without_reserving(pieces),
                          skip=lambda runner: no_strace_here(runner) or cannot_mount("tmpfs")))
    return cases

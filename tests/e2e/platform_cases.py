"""What the platform does to the program: standard output as a non-blocking
pipe, a socket or the very file being copied; a file size limit; a file that
grows while it is copied or changes after the run.  Whatever happens, the
page carries the file's bytes as they were read, nothing goes to standard
error and the exit status is 0."""

import errno
import fcntl
import os
import resource
import socket
import subprocess
import threading
import time
import tty

import cases as c
from case_types import Case, boundary_path, differences, expected_bytes
from hostile import status_problems, under_emulator, wait_for_open

# Output that never repeats, so that bytes lost or sent twice show.
LONG_TITLE = b"".join(b"%07d," % i for i in range(16383))  # the longest argument
NUMBERED = c.numbered_lines(400000, 7)                      # 3.2 MB
SMALL = c.numbered_lines(2500, 7)                           # 20 KB
LIMIT = 100 * 1024                                          # a file size limit


def read_all(fd):
    chunks = []
    while True:
        try:
            chunk = os.read(fd, 1 << 20)
        except BlockingIOError:
            time.sleep(0.01)
            continue
        except OSError as e:
            if e.errno != errno.EIO:  # a terminal's end once its last writer has gone
                raise
            chunk = b""
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


def socket_ends():
    ours, theirs = socket.socketpair()
    return ours.detach(), theirs.detach()


def terminal_ends():
    """A terminal in raw mode: a character device that writes its bytes as
    they come."""
    ours, theirs = os.openpty()
    tty.setraw(theirs)
    return ours, theirs


def start(command, folder, stdout, preexec=None):
    return subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.PIPE, preexec_fn=preexec)


def finish(proc, seconds=20):
    """Waits for the program; its standard error and the problems so far."""
    try:
        err = proc.stderr.read()
        proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return b"", [f"still running after {seconds} s"]
    return err, status_problems(proc.returncode, err)


# ------------------------------------------------------- sinks that differ

def into_late_nonblocking_pipe(pieces, files):
    """A non-blocking pipe whose reader starts only after a while."""
    def special(command, folder, convention):
        r, w = os.pipe()
        os.set_blocking(w, False)
        proc = start(command, folder, w)
        os.close(w)
        time.sleep(0.3)
        out = read_all(r)
        os.close(r)
        _, problems = finish(proc)
        return problems + differences(out, expected_bytes(pieces, files, convention))
    return special


def into_device(ends, pieces, files, fifo=None):
    """Standard output on one of the `ends()` (a socket, a terminal) while
    the test reads the other; with `fifo`, the file is a FIFO that a thread
    of the test fills with those bytes once it is open."""
    def special(command, folder, convention):
        ours, theirs = ends()
        writer = None
        if fifo is not None:
            path = os.path.join(folder, "fifo")
            os.mkfifo(path)
            writer = os.open(path, os.O_RDWR)  # the program's open does not wait
        proc = start(command, folder, theirs)
        os.close(theirs)
        if writer is not None:
            def fill():
                wait_for_open(proc.pid, path, 10)
                os.write(writer, fifo)
                os.close(writer)
            threading.Thread(target=fill).start()
        out = read_all(ours)
        os.close(ours)
        _, problems = finish(proc)
        want_files = dict(files, fifo=fifo) if fifo is not None else files
        return problems + differences(out, expected_bytes(pieces, want_files, convention))
    return special


def into_pipe_enlarged(pieces, files):
    """A pipe: the page arrives whole and the program has enlarged the pipe
    to a megabyte, the size that keeps a copy ahead of cat."""
    def special(command, folder, convention):
        proc = start(command, folder, subprocess.PIPE)
        out = proc.stdout.read()
        size = fcntl.fcntl(proc.stdout.fileno(), fcntl.F_GETPIPE_SZ)
        proc.stdout.close()
        _, problems = finish(proc)
        if size < (1 << 20):
            problems.append(f"the pipe holds {size} bytes after the run, want at least 1 MiB")
        return problems + differences(out, expected_bytes(pieces, files, convention))
    return special


def under_size_limit(pieces, files):
    """A file size limit on the output file: the writing stops at the limit,
    the run ends with status 0, and what was written is the page's start."""
    def special(command, folder, convention):
        path = os.path.join(folder, "out.html")
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))
        with open(path, "wb") as out:
            proc = start(command, folder, out, preexec=limit)
        _, problems = finish(proc)
        with open(path, "rb") as f:
            got = f.read()
        want = expected_bytes(pieces, files, convention)
        if len(want) <= LIMIT:
            return problems + ["the case's output must exceed the limit"]
        if len(got) > LIMIT:
            problems.append(f"wrote {len(got)} bytes past a limit of {LIMIT}")
        return problems + differences(got, want[:len(got)], "what was written")
    return special


def sink_cases():
    files = {"numbered.txt": NUMBERED, "small.txt": SMALL}
    page = c.page_file("T", "numbered.txt")
    header = [c.head(LONG_TITLE, "UTF-8")]
    rows = [
        ("late non-blocking pipe, header", ["header", LONG_TITLE, "UTF-8"],
         into_late_nonblocking_pipe(header, files)),
        ("late non-blocking pipe, page", ["page", "T", "numbered.txt"],
         into_late_nonblocking_pipe(page, files)),
        ("socket, header", ["header", LONG_TITLE, "UTF-8"], into_device(socket_ends, header, files)),
        ("socket, page", ["page", "T", "numbered.txt"], into_device(socket_ends, page, files)),
        ("socket, page of a FIFO", ["page", "T", "fifo"],
         into_device(socket_ends, c.page_file("T", "fifo"), files, fifo=NUMBERED[:300000])),
        ("socket, file of a FIFO", ["file", "T", "C", "fifo"],
         into_device(socket_ends, c.file_page("T", "C", "fifo"), files, fifo=SMALL)),
        # A device takes the kernel's zero-copy call, which refuses a FIFO.
        ("terminal, page", ["page", "T", "numbered.txt"], into_device(terminal_ends, page, files)),
        ("terminal, page of a FIFO", ["page", "T", "fifo"],
         into_device(terminal_ends, c.page_file("T", "fifo"), files, fifo=NUMBERED[:300000])),
        ("pipe enlarged, page", ["page", "T", "numbered.txt"], into_pipe_enlarged(page, files)),
        ("pipe enlarged, file", ["file", "T", "C", "numbered.txt"],
         into_pipe_enlarged(c.file_page("T", "C", "numbered.txt"), files)),
        ("file size limit, br", ["br", "100000"], under_size_limit([b"<BR>" * 100000], files)),
        ("file size limit, header", ["header", LONG_TITLE, "UTF-8"],
         under_size_limit(header, files)),
        ("file size limit, page", ["page", "T", "numbered.txt"], under_size_limit(page, files)),
    ]
    return [Case(name, args, files=files, special=special, skip=under_emulator)
            for name, args, special in rows]


# -------------------------------------------- files that change under the copy

def onto_itself(pieces, original, mode):
    """Standard output is the file being copied: opened for appending (>>)
    or for reading and writing at its start (1<>).  The copy takes the
    bytes the file held when it began, and ends.  A size limit stops a copy
    that would not end before it fills the disk."""
    def special(command, folder, convention):
        path = os.path.join(folder, "notes.txt")
        flags = os.O_WRONLY | os.O_APPEND if mode == ">>" else os.O_RDWR
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 20, 64 << 20))
        fd = os.open(path, flags)
        proc = start(command, folder, fd, preexec=limit)
        os.close(fd)
        _, problems = finish(proc)
        with open(path, "rb") as f:
            got = f.read()
        page = expected_bytes(pieces, {"notes.txt": original}, convention)
        # At its start, the page covers the shorter file whole.
        want = original + page if mode == ">>" else page
        return problems + differences(got, want, "the file")
    return special


def rewritten_after_run(pieces, original, sink, change):
    """The program ends before its reader reads; then the file is changed.
    The reader must get the page the program wrote, not the file as it is
    now."""
    def special(command, folder, convention):
        path = os.path.join(folder, "notes.txt")
        ours, theirs = os.pipe() if sink == "pipe" else socket_ends()
        proc = start(command, folder, theirs)
        os.close(theirs)
        _, problems = finish(proc)
        if change == "rewrite":
            with open(path, "r+b") as f:
                f.write(original.replace(b"0", b"X"))
        else:
            os.truncate(path, len(original) // 2)
        out = read_all(ours)
        os.close(ours)
        return problems + differences(out, expected_bytes(pieces, {"notes.txt": original}, convention))
    return special


def grown_during_copy(pieces, original, grown):
    """Bytes appended while the copy is under way belong to the page.  They
    are appended once the first bytes have arrived; the file is far larger
    than the pipe and the buffer together, so the program cannot reach its
    end before the reader goes on."""
    def special(command, folder, convention):
        proc = start(command, folder, subprocess.PIPE)
        first = proc.stdout.read(1)  # the copy has begun
        with open(os.path.join(folder, "notes.txt"), "ab") as f:
            f.write(grown)
        out = first + proc.stdout.read()
        proc.stdout.close()
        _, problems = finish(proc)
        want = expected_bytes(pieces, {"notes.txt": original + grown}, convention)
        return problems + differences(out, want)
    return special


def changing_file_cases():
    big = NUMBERED
    huge = c.numbered_lines(1100000, 7)  # 8.8 MB
    rows = []
    for keyword, operands, pieces in [
        ("page", ["T"], c.page_file("T", "notes.txt")),
        ("file", ["T", "C"], c.file_page("T", "C", "notes.txt")),
        ("page-ref2", ["u", "1"], c.redirect_file("u", "1", "notes.txt")),
    ]:
        args = [keyword] + operands + ["notes.txt"]
        # These run under Wine as well: Windows tells the same file by its
        # identifier.
        rows += [
            (f"{keyword} >> its own file", args, big, onto_itself(pieces, big, ">>"), None),
            (f"{keyword} 1<> its own file", args, SMALL, onto_itself(pieces, SMALL, "1<>"), None),
        ]
    page = c.page_file("T", "notes.txt")
    for sink in ("pipe", "socket"):
        for change in ("rewrite", "truncate"):
            rows.append((f"page into a {sink}, file {change} after the run",
                         ["page", "T", "notes.txt"], SMALL * 2,
                         rewritten_after_run(page, SMALL * 2, sink, change), under_emulator))
    rows.append(("page of a file that grows during the copy", ["page", "T", "notes.txt"], huge,
                 grown_during_copy(page, huge, b"appended while copying\n"), under_emulator))
    return [Case(name, args, files={"notes.txt": data}, special=special, skip=skip)
            for name, args, data, special, skip in rows]


# --------------------------------------------- how the program was started

def started_as(spelling, want, prepare=None):
    """Starts the program by the path `spelling`, in which "{bin}" stands for
    the runner's folder of programs relative to the case's folder and
    "{abs}" for it whole; the guard must judge the path the system reports,
    symbolic links resolved and "." and ".." taken out."""
    def special(command, folder, convention):
        emulator, program = command[:-3], command[-3]  # ... sys.exe sys ver
        bin_dir = os.path.dirname(program)
        if prepare:
            prepare(bin_dir, program)
        path = spelling.format(bin=os.path.relpath(bin_dir, folder), abs=bin_dir)
        done = subprocess.run(emulator + [path, "sys", "ver"], cwd=folder,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=20)
        problems = status_problems(done.returncode, done.stderr)
        return problems + differences(done.stdout, expected_bytes([want], {}, convention))
    return special


def folders(*names):
    def prepare(bin_dir, program):
        for name in names:
            os.makedirs(os.path.join(bin_dir, name), exist_ok=True)
    return prepare


def program_in_named_folder(bin_dir, program):
    """A link to the program as sys.exe.real/tool, and a link `lnk` to the
    folder sys.exe.real/deeper: lnk/.. is sys.exe.real, not lnk's folder."""
    os.makedirs(os.path.join(bin_dir, "sys.exe.real", "deeper"), exist_ok=True)
    tool = os.path.join(bin_dir, "sys.exe.real", "tool")
    if not os.path.exists(tool):
        os.link(program, tool)
    link = os.path.join(bin_dir, "lnk")
    if not os.path.lexists(link):
        os.symlink("sys.exe.real/deeper", link)


def start_cases():
    v, e = c.VERSION, c.SYSTEM_ERROR
    rows = [
        ("relative", "sys.exe", "{bin}/sys.exe", v, None),
        ("relative, with . and //", "sys.exe", "./{bin}/.//sys.exe", v, None),
        ("relative, through a folder and ..", "sys.exe", "{bin}/empty/../sys.exe", v,
         folders("empty")),
        ("absolute, with . and ..", "sys.exe", "{abs}/./empty/../sys.exe", v, folders("empty")),
        # The name of a folder that ".." leaves does not count.
        ("name only in a folder left by ..", "tool", "{bin}/sys.exe.d/../tool", e,
         folders("sys.exe.d")),
        # After a symbolic link, ".." is the parent of the link's target.
        (".. after a link to a folder", "sys.exe", "{bin}/lnk/../tool", v,
         program_in_named_folder),
        (".. after a link to a folder, absolute", "sys.exe", "{abs}/lnk/../tool", v,
         program_in_named_folder),
    ]
    # The guard looks at the first 254 bytes of the whole path, however
    # short the spelling.
    rows += [
        ("relative, name ends at byte 254", boundary_path("sys.exe", 254), "{bin}/tool", v, None),
        ("relative, name ends at byte 255", boundary_path("sys.exe", 255), "{bin}/tool", e, None),
    ]
    return [Case(f"started by a path: {name}", ["sys", "ver"], program=program,
                 special=started_as(spelling, want, prepare), skip=under_emulator)
            for name, program, spelling, want, prepare in rows]


def platform_cases():
    return sink_cases() + changing_file_cases() + start_cases()

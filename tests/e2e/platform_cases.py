# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""What the platform does to the program: standard output as a non-blocking
pipe, a socket or the very file being copied; a file size limit; a file that
grows while it is copied or changes after the run.  Whatever happens, the
page carries the file's bytes as they were read, nothing goes to standard
error and the exit status is 0."""

import errno
import fcntl
import os
import resource
import select
import socket
import subprocess
import threading
import time
import tty

import cases as c
from case_types import Case, boundary_path, differences, expected_bytes, write_sparse
from hostile import status_problems, under_emulator, wait_for_open
from program_file_cases import program_file_cases

# Output that never repeats, so that bytes lost or sent twice show.
LONG_TITLE = b"".join(b"%07d," % i for i in range(16383))  # the longest argument
NUMBERED = c.numbered_lines(400000, 7)                      # 3.2 MB
SMALL = c.numbered_lines(2500, 7)                           # 20 KB
LIMIT = 100 * 1024                                          # a file size limit


def read_all(fd, seconds=30):
    """What the other end writes until it closes, or until `seconds` have
    passed (then the program's own wait reports it still running)."""
    chunks = []
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return b"".join(chunks)
        try:
            chunk = os.read(fd, 1 << 20)
        except BlockingIOError:
            continue
        except OSError as e:
            if e.errno != errno.EIO:  # a terminal's end once its last writer has gone
                raise
            chunk = b""
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


def write_within(fd, data, seconds=20):
    """Writes `data` to the non-blocking `fd` unless nobody takes it for
    `seconds`; True when all of it went."""
    deadline = time.monotonic() + seconds
    view = memoryview(data)
    while view:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([], [fd], [], left)[1]:
            return False
        try:
            view = view[os.write(fd, view):]
        except BlockingIOError:
            continue
    return True


def in_background(work):
    """Runs `work` in a daemon thread: one that blocks for good keeps no
    case and no runner waiting.  Returns a function that waits a bounded
    time for it."""
    thread = threading.Thread(target=work, daemon=True)
    thread.start()
    return lambda seconds=20: thread.join(seconds)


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
        _, err = proc.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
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
            # Read and write: the program's open does not wait for a writer.
            writer = os.open(path, os.O_RDWR | os.O_NONBLOCK)
        proc = start(command, folder, theirs)
        os.close(theirs)
        problems = []
        if writer is not None:
            def fill():
                if not (wait_for_open(proc.pid, path, 10) and write_within(writer, fifo)):
                    problems.append("the program did not read the FIFO")
                os.close(writer)
            filled = in_background(fill)
        out = read_all(ours)
        os.close(ours)
        _, finished = finish(proc)
        if writer is not None:
            filled()
        problems += finished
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


def from_pipe_in_parts(parts, pieces):
    """The file is standard input, a pipe written in `parts` half a second
    apart, so that the program reads each part on its own."""
    def special(command, folder, convention):
        proc = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            for part in parts:
                time.sleep(0.5)
                proc.stdin.write(part)
                proc.stdin.flush()
            proc.stdin.close()
        except BrokenPipeError:
            pass  # a reader that has reached a 0x1A reads no more
        out = read_all(proc.stdout.fileno())
        proc.stdout.close()
        proc.stdin = proc.stdout = None  # closed: nothing for finish to do with them
        _, problems = finish(proc)
        want = expected_bytes(pieces, {"stdin": b"".join(parts)}, convention)
        return problems + differences(out, want)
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
        # A 0x1A that is the last byte of a read ends the text as one anywhere.
        ("page of a pipe read in parts, 0x1A ending the first",
         ["page", "T", "/dev/stdin"],
         from_pipe_in_parts([b"a\x1a", b"b\n"], c.page_file("T", "stdin"))),
    ]
    return [Case(name, args, files=files, special=special, skip=under_emulator)
            for name, args, special in rows]


# -------------------------------------------- files that change under the copy

# The pages that show notes.txt, each with its operands before the path and
# its expected pieces.
FILE_PAGES = [
    ("page", ["T"], c.page_file("T", "notes.txt")),
    ("file", ["T", "C"], c.file_page("T", "C", "notes.txt")),
    ("page-ref2", ["u", "1"], c.redirect_file("u", "1", "notes.txt")),
]
EVERY_FILE_PAGE = FILE_PAGES + [("file with attributes", ["T", "C", "BGCOLOR=red"],
                                 c.file_page("T", "C", "notes.txt",
                                             body=b"<BODY BGCOLOR=red>\n"))]

def onto_itself(pieces, original, mode):
    """Standard output is the file being copied: opened for appending (">>"),
    by a shell for reading and writing at its start ("1<>"), or as a
    read-write descriptor the program inherits ("read-write").  Appended to,
    the file gains the page of the bytes it held when the copy began;
    written over, it ends as exactly that page.  A size limit stops a copy
    that would not end before it fills the disk."""
    def special(command, folder, convention):
        path = os.path.join(folder, "notes.txt")
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 20, 64 << 20))
        if mode == "1<>":
            proc = start(["sh", "-c", 'exec "$@" 1<>notes.txt', "sh"] + command, folder,
                         subprocess.DEVNULL, preexec=limit)
        else:
            flags = os.O_WRONLY | os.O_APPEND if mode == ">>" else os.O_RDWR
            fd = os.open(path, flags)
            proc = start(command, folder, fd, preexec=limit)
            os.close(fd)
        _, problems = finish(proc)
        with open(path, "rb") as f:
            got = f.read()
        page = expected_bytes(pieces, {"notes.txt": original}, convention)
        want = original + page if mode == ">>" else page
        if mode != ">>" and len(page) < len(original) and under_wine():
            want = original  # a file Wine cannot end is not written: no page over its old tail
        return problems + differences(got, want, "the file")
    return special


# The most the program holds in memory to write a page over its own file.
MOST_HELD = 256 << 20
BEYOND_MARK = b"the end of a file too large to hold\n"


def make_beyond_limit(folder):
    """A sparse file one mark longer than the program holds."""
    write_sparse(os.path.join(folder, "notes.txt"), MOST_HELD, BEYOND_MARK)


def beyond_limit_unchanged(command, folder, convention):
    """Too large a file to hold is left as it was, and nothing is written:
    never the start of a page over the rest of the file."""
    path = os.path.join(folder, "notes.txt")
    fd = os.open(path, os.O_RDWR)
    proc = start(command, folder, fd)
    os.close(fd)
    _, problems = finish(proc, 60)
    size = os.path.getsize(path)
    if size != MOST_HELD + len(BEYOND_MARK):
        problems.append(f"the file has {size} bytes, want {MOST_HELD + len(BEYOND_MARK)}")
    with open(path, "rb") as f:
        if f.read(1 << 16) != bytes(1 << 16):
            problems.append("the file's first bytes were written over")
        f.seek(MOST_HELD)
        if f.read() != BEYOND_MARK:
            problems.append("the file's last bytes changed")
    return problems


def make_at_limit(folder):
    """A sparse file of exactly the most the program holds."""
    write_sparse(os.path.join(folder, "notes.txt"), MOST_HELD - len(BEYOND_MARK), BEYOND_MARK)


def page_of_beyond_file(path, at, zeros, pieces, convention):
    """Problems with the page of a sparse file (`zeros` zero bytes, then the
    mark) that must stand in the file at `path` from byte `at` to its end."""
    head = expected_bytes(pieces[:1], {}, convention)
    tail = expected_bytes([c.File("notes.txt")] + pieces[2:], {"notes.txt": BEYOND_MARK},
                          convention)
    want = at + len(head) + zeros + len(tail)
    size = os.path.getsize(path)
    problems = [] if size == want else [f"the file has {size} bytes, want {want}"]
    with open(path, "rb") as f:
        f.seek(at)
        problems += differences(f.read(len(head)), head, "the page's start")
        f.seek(max(0, size - len(tail)))
        problems += differences(f.read(), tail, "the file's end")
    return problems


def at_limit_written(pieces):
    """A file of exactly the most the program holds is held, and ends as
    exactly its page."""
    def special(command, folder, convention):
        path = os.path.join(folder, "notes.txt")
        fd = os.open(path, os.O_RDWR)
        proc = start(command, folder, fd)
        os.close(fd)
        _, problems = finish(proc, 120)
        return problems + page_of_beyond_file(path, 0, MOST_HELD - len(BEYOND_MARK), pieces,
                                              convention)
    return special


def beyond_limit_appended(pieces, mode):
    """A file too large to hold, written from its end (">>", or a read-write
    descriptor put at its end): no page is written over it, so nothing
    holds it back, and it gains its whole page.  ">>" stands at the file's
    start, as a shell opens it: only its O_APPEND tells where writes go."""
    def special(command, folder, convention):
        path = os.path.join(folder, "notes.txt")
        size = os.path.getsize(path)
        fd = os.open(path, os.O_WRONLY | os.O_APPEND if mode == ">>" else os.O_RDWR)
        if mode != ">>":
            os.lseek(fd, 0, os.SEEK_END)
        proc = start(command, folder, fd)
        os.close(fd)
        _, problems = finish(proc, 120)
        return problems + page_of_beyond_file(path, size, MOST_HELD, pieces, convention)
    return special


def over_another_file(pieces):
    """Standard output is another file on the same device, longer than the
    page, opened by a shell with "1<>": the page goes over its start and the
    rest of that file stays, as for any program; it is not cut.  Under Wine
    the program cannot tell whether the Linux disk overwrites in place, and
    the Windows build clones nothing into place: the file is left as it
    was."""
    def special(command, folder, convention):
        other = os.path.join(folder, "other.txt")
        longer = c.numbered_lines(40000, 9)
        with open(other, "wb") as f:
            f.write(longer)
        proc = start(["sh", "-c", 'exec "$@" 1<>other.txt', "sh"] + command, folder,
                     subprocess.DEVNULL)
        _, problems = finish(proc)
        page = expected_bytes(pieces, {"notes.txt": SMALL}, convention)
        with open(other, "rb") as f:
            got = f.read()
        want = longer if under_wine() else page + longer[len(page):]
        return problems + differences(got, want, "the other file")
    return special


def under_wine():
    return any(os.path.basename(word).startswith("wine")
               for word in os.environ.get("HTMLPIECES_EMULATOR", "").split())


def in_place_cases():
    """Pages written over the file they show, for every page that shows a
    file, in both ways of opening it, with the texts that make the page
    outgrow the file fastest in either convention, and one that shrinks in
    the Windows text convention."""
    texts = {
        "1.3 MB of numbered lines": c.numbered_lines(162500, 7),
        "1 MB of a and LF": b"a\n" * 500000,
        "200 KB of empty lines": b"\n" * 200000,
        "a 0x1A after the first line": b"kept\r\n\x1a" + c.numbered_lines(20000, 7),
    }
    pages = FILE_PAGES
    rows = []
    for keyword, operands, pieces in pages:
        args = [keyword] + operands + ["notes.txt"]
        rows.append((f"{keyword} >> its own file", args, NUMBERED,
                     onto_itself(pieces, NUMBERED, ">>")))
        for mode in ("1<>", "read-write"):
            rows += [(f"{keyword} {mode} its own file, {label}", args, text,
                      onto_itself(pieces, text, mode)) for label, text in texts.items()]
    # These run under Wine as well: Windows tells the same file by its
    # identifier.  Wine ends no file through a handle it was handed by Linux,
    # so there the page shorter than its file must leave the file as it was.
    cases = [Case(name, args, files={"notes.txt": data}, special=special)
             for name, args, data, special in rows]
    for keyword, operands, pieces in EVERY_FILE_PAGE:
        args = [keyword.split()[0]] + operands + ["notes.txt"]
        cases += [
            Case(f"{keyword} over its own file, too large to hold", args,
                 prepare=make_beyond_limit, special=beyond_limit_unchanged),
            Case(f"{keyword} over another file on the same device", args,
                 files={"notes.txt": SMALL}, special=over_another_file(pieces)),
        ]
    page = pages[0]
    return cases + [
        Case("page over its own file of exactly the most held", ["page", "T", "notes.txt"],
             prepare=make_at_limit, special=at_limit_written(page[2])),
    ] + [Case(f"page {mode} its own file, too large to hold", ["page", "T", "notes.txt"],
              prepare=make_beyond_limit, special=beyond_limit_appended(page[2], mode),
              skip=appends_unseen if mode == ">>" else None)
         for mode in (">>", "read-write at its end")]


def appends_unseen(runner):
    if any(os.path.basename(word).startswith("wine") for word in runner.emulator):
        return ("Wine does not tell a Windows program that a descriptor handed over by Linux "
                "appends: it sees a handle at the file's start (wine_handles has the Windows "
                "handle that appends)")
    return None


def rewritten_after_run(pieces, original, sink, change):
    """The program ends before its reader reads; then the file is changed.
    The reader must get the page the program wrote, not the file as it is
    now."""
    def special(command, folder, convention):
        path = os.path.join(folder, "notes.txt")
        ours, theirs = os.pipe() if sink == "pipe" else socket_ends()
        if sink == "socket":  # room for the whole page before anyone reads
            socket.socket(fileno=os.dup(theirs)).setsockopt(
                socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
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
    huge = c.numbered_lines(1100000, 7)  # 8.8 MB
    rows = []
    page = c.page_file("T", "notes.txt")
    # Below 64 KiB a file goes through the buffer with the page; above, the
    # copy changes its way, and must still copy the bytes into a pipe or a
    # socket, not hand over the file's pages.
    for label, text in [("20 KB", SMALL), ("150 KB", NUMBERED[:150000])]:
        for sink in ("pipe", "socket"):
            for change in ("rewrite", "truncate"):
                rows.append((f"page of {label} into a {sink}, file {change} after the run",
                             ["page", "T", "notes.txt"], text,
                             rewritten_after_run(page, text, sink, change), under_emulator))
    rows.append(("page of a file that grows during the copy", ["page", "T", "notes.txt"], huge,
                 grown_during_copy(page, huge, b"appended while copying\n"), under_emulator))
    return [Case(name, args, files={"notes.txt": data}, special=special, skip=skip)
            for name, args, data, special, skip in rows]


# --------------------------------------------- how the program was started

def started_as(spelling, want, prepare=None, cwd="{case}"):
    """Starts the program by the path `spelling` from the folder `cwd`, in
    both of which "{bin}" stands for the folder of the program relative to
    the case's folder, "{abs}" for it whole, "{from_root}" for it relative
    to the root folder, "{case}" for the case's folder;
    the guard must judge the path the system reports, symbolic links
    resolved and "." and ".." taken out."""
    def special(command, folder, convention):
        emulator, program = command[:-3], command[-3]  # ... sys.exe sys ver
        bin_dir = os.path.dirname(program)
        if prepare:
            prepare(bin_dir, program)
        names = dict(bin=os.path.relpath(bin_dir, folder), abs=bin_dir, case=folder,
                     from_root=bin_dir.lstrip("/"))
        path = spelling.format(**names)
        done = subprocess.run(emulator + [path, "sys", "ver"], cwd=cwd.format(**names),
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
    # name, program, spelling, want, prepare, and the folder it is started
    # from (see started_as)
    rows = [
        ("relative", "sys.exe", "{bin}/sys.exe", v, None),
        ("relative, with . and //", "sys.exe", "./{bin}/.//sys.exe", v, None),
        ("relative, through a folder and ..", "sys.exe", "{bin}/empty/../sys.exe", v,
         folders("empty")),
        ("absolute, with . and ..", "sys.exe", "{abs}/./empty/../sys.exe", v, folders("empty")),
        # The name of a folder that ".." leaves does not count.
        ("name only in a folder left by ..", "tool", "{bin}/sys.exe.d/../tool", e,
         folders("sys.exe.d")),
        ("name only in a folder left by .., absolute", "tool", "{abs}/sys.exe.d/../tool", e,
         folders("sys.exe.d")),
        # ".q" is a folder like any other, neither "." nor "..".
        ("a folder whose name starts with a dot", "sys.exe.d/.q/tool", "./sys.exe.d/.q/tool", v,
         None, "{abs}/../.."),
        # After a symbolic link, ".." is the parent of the link's target.
        (".. after a link to a folder", "sys.exe", "{bin}/lnk/../tool", v,
         program_in_named_folder),
        (".. after a link to a folder, absolute", "sys.exe", "{abs}/lnk/../tool", v,
         program_in_named_folder),
    ]
    # The guard looks at the first 254 bytes of the whole path, however
    # short the spelling; the "." of "./sys.exe" is no part of it.
    rows += [
        ("relative, name ends at byte 254", boundary_path("sys.exe", 254), "{bin}/tool", v, None),
        ("relative, name ends at byte 255", boundary_path("sys.exe", 255), "{bin}/tool", e, None),
        ("from the root folder, name ends at byte 254", boundary_path("sys.exe", 254),
         "{from_root}/tool", v, None, "/"),
        ("from the root folder, name ends at byte 255", boundary_path("sys.exe", 255),
         "{from_root}/tool", e, None, "/"),
        ("./sys.exe in a folder of 246 bytes", boundary_path("sys.exe", 254, fill="f", after=""),
         "./sys.exe", v, None, "{abs}"),
        ("./sys.exe in a folder of 247 bytes", boundary_path("sys.exe", 255, fill="f", after=""),
         "./sys.exe", e, None, "{abs}"),
    ]
    return [Case(f"started by a path: {name}", ["sys", "ver"], program=program,
                 special=started_as(spelling, want, prepare, *cwd), skip=under_emulator)
            for name, program, spelling, want, prepare, *cwd in rows]


def started_by_script(script, line, want):
    """Writes the script `script` in the case's folder, whose "#!" line names
    the program by its full path with `line` after it, and runs "./SCRIPT":
    the system starts the program with the script's path as an argument,
    and it is the program's own name that the guard must judge."""
    def special(command, folder, convention):
        with open(os.path.join(folder, script), "w") as f:
            f.write(f"#!{command[0]} {line}\n")
        os.chmod(os.path.join(folder, script), 0o755)
        done = subprocess.run([f"./{script}"], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        problems = status_problems(done.returncode, done.stderr)
        return problems + differences(done.stdout, expected_bytes(want, {}, convention))
    return special


def not_under_an_emulator(runner):
    if runner.emulator:
        return "the system starts the program a #! line names itself, with no emulator before it"
    return None


def script_cases():
    rows = [
        # The system starts "sys.exe page-ref ./go".
        ("a script go run by sys.exe", "sys.exe", "go", "page-ref", [c.redirect("./go")]),
        # The system starts "tool sys ./sys.exe", as a program named tool.
        ("a script sys.exe run by tool", "tool", "sys.exe", "sys", [c.SYSTEM_ERROR]),
    ]
    return [Case(f"started by a script: {name}", [], program=program,
                 special=started_by_script(script, line, want), skip=not_under_an_emulator)
            for name, program, script, line, want in rows]


def platform_cases():
    return (sink_cases() + in_place_cases() + changing_file_cases() + start_cases()
            + script_cases() + program_file_cases())

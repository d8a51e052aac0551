# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""A run stopped by a signal part way, as timeout, systemd, a web server
ending a slow CGI script, a closed terminal and Ctrl-C stop it: the regular
file it writes ends as it was (the page over its own file with its old
bytes, ">" empty, ">>" its old bytes, "1<>" over another file its old bytes)
or with the whole output, and the run ends by that signal.  strace slows
the program's reads or writes so that the stop lands where a row says: in
the middle of a write, between two writes, or before the first.  A run into
a pipe or a device sets no handler at all, and a stop it was started
ignoring stays ignored."""

import os
import signal
import subprocess
import time

import cases as c
from case_types import Case, differences, expected_bytes
from disks import cannot_mount, on_small
from platform_cases import start
from refused_cases import cannot_trace

# 8 MB: the copy goes out in eight writes of the output buffer and more.
TEXT = c.numbered_lines(800000, 9)
# 64 MB: long enough that a stop sent once the file has changed comes while
# the run still writes.
LARGE_TEXT = c.numbered_lines(6400000, 9)
OLD = b"<P>yesterday's page</P>\n" * 100
LONGER = c.numbered_lines(1500000, 9)  # 15 MB: longer than the page
AFTER = b"<!-- the next command -->\n"
PAGE = c.page_file("T", "notes.txt")

# How standard output is opened, and what the file holds before; "its own
# file" is the very file the page shows.
OPENINGS = {
    "over its own file": (os.O_RDWR, None),
    ">": (os.O_WRONLY | os.O_CREAT | os.O_TRUNC, b""),
    ">>": (os.O_WRONLY | os.O_CREAT | os.O_APPEND, OLD),
    "1<> a longer file": (os.O_RDWR, LONGER),
}

# Where the stop lands: strace's fault, the calls seen done before the stop
# is sent (a page over its own file on btrfs writes into a file of its own
# first), and what the file ends as.  Delayed writes keep the stop in the
# middle of the second one; delayed reads keep it between two writes (a
# page over its own file reads its file before it writes, and has no such
# place); a delayed first read puts it before anything is written.  Output
# held until the run ends (over another file on a disk that copies on
# writing) goes out in one write at a place once the file is read to its
# end: a stop then waits for it, and the run ends by the stop with the
# whole output.
POINTS = {
    "in the middle of a write": ("write:delay_exit=250000:when=2+", "write(", 1, "as it was"),
    "between two writes": ("read:delay_exit=250000:when=3+", "write(", 1, "as it was"),
    "before the first write": ("read:delay_exit=250000:when=1", "write(", 0, "as it was"),
    "while it reads": ("read:delay_exit=250000:when=3+", "read(3,", 2, "as it was"),
    "while the held output goes beside": ("pwrite64:delay_exit=250000", 'read(3, "",', 1,
                                          "whole"),
}
STOPS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]


def plain_stops():
    """The program starts with every stop at its default, whatever the
    runner was started with (nohup ignores HUP, a background job INT and
    QUIT): a stop ignored from the start is a case of its own."""
    for stop in STOPS + [signal.SIGQUIT]:
        signal.signal(stop, signal.SIG_DFL)


def output_path(folder, opening):
    return os.path.join(folder, "notes.txt" if opening == "over its own file" else "out.html")


def lay_out(folder, opening, text=TEXT):
    """The shown file and the output file as `opening` finds it; what the
    output file holds."""
    with open(os.path.join(folder, "notes.txt"), "wb") as f:
        f.write(text)
    before = OPENINGS[opening][1]
    if before is None:
        return text
    with open(output_path(folder, opening), "wb") as f:
        f.write(before)
    return before


def as_it_was(opening, before):
    """The file as it was, then the next command's bytes where the
    descriptor was put back: its end, or the start of a file written over."""
    if opening in (">", ">>"):
        return before + AFTER
    return AFTER + before[len(AFTER):]


def whole(opening, before, page):
    if opening == ">>":
        return before + page + AFTER
    if opening == ">":
        return page + AFTER
    want = page + AFTER
    return want + before[len(want):] if opening == "1<> a longer file" else want


def calls_seen(log, call):
    try:
        with open(log) as f:
            return sum(1 for line in f if line.startswith(call) and " = " in line)
    except FileNotFoundError:
        return 0


def traced_child(proc):
    """The program strace started: the signal goes to it, not to strace.
    strace forks children of its own first (to try what the kernel can
    trace); the program is the one that has left strace's image."""
    for _ in range(5000):
        try:
            with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
                children = f.read().split()
        except OSError:
            return None
        for child in children:
            try:
                with open(f"/proc/{child}/comm") as f:
                    if f.read().strip() != "strace":
                        return int(child)
            except OSError:  # gone, or going
                continue
        time.sleep(0.001)
    return None


def stop_when(proc, ready, stop, settle=0.05, seconds=30):
    """Sends `stop` to the program once `ready()` holds, and a little after;
    False when the program ended first."""
    target = (traced_child(proc) if os.path.basename(proc.args[0]) == "strace" else None) or proc.pid
    deadline = time.monotonic() + seconds
    while not ready():
        if proc.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.002)
    time.sleep(settle)
    try:
        os.kill(target, stop)
    except ProcessLookupError:
        return False
    return True


def run_stopped(command, folder, opening, stop, ready_of, preexec=None, settle=0.05):
    """Runs `command` with standard output opened as `opening` says, stops
    it with `stop` once `ready_of(path)` holds, then writes AFTER through
    the same open file as the next command would.  The exit status, what
    went to standard error, and the file."""
    path = output_path(folder, opening)
    fd = os.open(path, OPENINGS[opening][0], 0o644)
    try:
        proc = start(command, folder, fd, preexec=preexec or plain_stops)
        stop_when(proc, lambda: ready_of(path), stop, settle)
        try:
            _, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            return None, b"", b"still running after 60 s"
        os.write(fd, AFTER)
    finally:
        os.close(fd)
    with open(path, "rb") as f:
        return proc.returncode, err, f.read()


def traced(command, folder, fault):
    log = folder.rstrip("/") + ".calls"
    return (["strace", "-o", log, "-e", "trace=read,write,pwrite64", "-e", f"inject={fault}"]
            + command, log)


def stopped_at(opening, point, stop):
    """The stop lands at `point`: the run must end by it, the file as it
    was (or whole, where the run had written all of it)."""
    fault, call, seen, ends = POINTS[point]

    def special(command, folder, convention):
        before = lay_out(folder, opening)
        command, log = traced(command, folder, fault)
        status, err, got = run_stopped(command, folder, opening, stop,
                                       lambda path: calls_seen(log, call) >= seen)
        os.unlink(log)
        problems = [f"standard error: {err[:200]!r}"] if err else []
        if status != -stop:
            problems.append(f"the run ended with status {status}, not by {stop.name}")
        if ends == "whole":
            page = expected_bytes(PAGE, {"notes.txt": TEXT}, convention)
            return problems + differences(got, whole(opening, before, page), "the file")
        return problems + differences(got, as_it_was(opening, before), "the file")
    return special


def stopped_by_time(opening, stop):
    """No strace (under qemu, too): the stop is sent once the file has
    changed, with 64 MB still to write.  The run ends by it with the file as
    it was; one that had written all by then must have ended with status 0
    and the whole output."""
    def special(command, folder, convention):
        before = lay_out(folder, opening, LARGE_TEXT)
        path = output_path(folder, opening)
        os.utime(path, ns=(0, 0))
        status, err, got = run_stopped(command, folder, opening, stop,
                                       lambda path: os.stat(path).st_mtime_ns != 0, settle=0)
        problems = [f"standard error: {err[:200]!r}"] if err else []
        if status == 0:
            page = expected_bytes(PAGE, {"notes.txt": LARGE_TEXT}, convention)
            return problems + differences(got, whole(opening, before, page), "the file")
        if status != -stop:
            problems.append(f"the run ended with status {status}, not by {stop.name}")
        return problems + differences(got, as_it_was(opening, before), "the file")
    return special


def ignored_stop(command, folder, convention):
    """Started with SIGHUP ignored (nohup): a HUP in the middle of a write
    changes nothing, and the page is whole."""
    before = lay_out(folder, ">>")
    command, log = traced(command, folder, POINTS["in the middle of a write"][0])
    status, err, got = run_stopped(
        command, folder, ">>", signal.SIGHUP, lambda path: calls_seen(log, "write(1,") >= 1,
        preexec=lambda: (plain_stops(), signal.signal(signal.SIGHUP, signal.SIG_IGN)))
    os.unlink(log)
    problems = [f"standard error: {err[:200]!r}"] if err else []
    if status != 0:
        problems.append(f"the run ended with status {status}, though it ignores SIGHUP")
    page = expected_bytes(PAGE, {"notes.txt": TEXT}, convention)
    return problems + differences(got, whole(">>", before, page), "the file")


def handlers_set(command, folder, stdout):
    """The signals the program sets a handler for, with standard output
    `stdout`."""
    with open(os.path.join(folder, "notes.txt"), "wb") as f:
        f.write(OLD)
    log = folder.rstrip("/") + ".calls"
    done = subprocess.run(["strace", "-o", log, "-e", "trace=rt_sigaction"] + command,
                          cwd=folder, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=60, preexec_fn=plain_stops)
    with open(log) as f:
        calls = [line.split(",")[0].split("(")[1] for line in f
                 if line.startswith("rt_sigaction(")]
    os.unlink(log)
    return done, calls


def no_handler_into(sink):
    """Into a pipe or a device nothing can be taken back: the program asks
    the system for no handler, so that a stop ends it at once."""
    def special(command, folder, convention):
        if sink == "a pipe":
            r, w = os.pipe()
            reader = subprocess.Popen(["cat"], stdin=r, stdout=subprocess.DEVNULL)
            os.close(r)
            done, calls = handlers_set(command, folder, w)
            os.close(w)
            reader.wait(timeout=20)
        else:
            with open(os.devnull, "wb") as null:
                done, calls = handlers_set(command, folder, null)
        problems = [f"the exit status is {done.returncode}"] if done.returncode else []
        if calls:
            problems.append(f"handlers set into {sink}: {', '.join(calls)}")
        return problems
    return special


def handlers_into_a_file(command, folder, convention):
    """The control: into a regular file the four stops are caught."""
    with open(os.path.join(folder, "out.html"), "wb") as out:
        done, calls = handlers_set(command, folder, out)
    want = ["SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT"]
    if sorted(set(calls)) != sorted(want):
        return [f"handlers set: {calls}, want {want}"]
    return [f"the exit status is {done.returncode}"] if done.returncode else []


def on_btrfs_disk(special):
    def on_disk(command, folder, convention):
        return on_small(folder, "btrfs",
                        lambda small: special(command, small, convention), size=512 << 20)
    return on_disk


def cannot_stop(runner):
    if any(os.path.basename(word).startswith("wine") for word in runner.emulator):
        return "a Windows program is stopped by Ctrl+C, not a signal (wine_handles.py)"
    return None


def needs_strace(runner):
    return cannot_stop(runner) or cannot_trace(runner.program)


ARGS = ["page", "T", "notes.txt"]


def stopped_cases():
    points = ("in the middle of a write", "between two writes", "before the first write")
    cases = [Case(f"page {opening}, {stop.name} {point}", ARGS,
                  special=stopped_at(opening, point, stop), skip=needs_strace)
             for opening in OPENINGS for point in points for stop in STOPS
             if not (opening == "over its own file" and point == "between two writes")]
    cases += [Case(f"page {opening}, SIGQUIT in the middle of a write", ARGS,
                   special=stopped_at(opening, "in the middle of a write", signal.SIGQUIT),
                   skip=needs_strace) for opening in (">", "over its own file")]
    cases += [Case(f"page {opening}, {stop.name} once the file has changed", ARGS,
                   special=stopped_by_time(opening, stop), skip=cannot_stop)
              for opening in OPENINGS for stop in STOPS]
    # On a disk that copies on writing a page over its own file goes beside
    # it first, and output over another file is held until the run ends.
    on_btrfs = [("over its own file", "in the middle of a write"),
                (">>", "in the middle of a write"),
                ("1<> a longer file", "while it reads"),
                ("1<> a longer file", "while the held output goes beside")]
    cases += [Case(f"page {opening} on a btrfs, SIGTERM {point}", ARGS,
                   special=on_btrfs_disk(stopped_at(opening, point, signal.SIGTERM)),
                   skip=lambda runner: needs_strace(runner) or cannot_mount("btrfs"))
              for opening, point in on_btrfs]
    cases += [
        Case("page >> with SIGHUP ignored, HUP in the middle of a write", ARGS,
             special=ignored_stop, skip=needs_strace),
        Case("page into a pipe sets no handler", ARGS, special=no_handler_into("a pipe"),
             skip=needs_strace),
        Case("page into /dev/null sets no handler", ARGS,
             special=no_handler_into("/dev/null"), skip=needs_strace),
        Case("page into a regular file catches the four stops", ARGS,
             special=handlers_into_a_file, skip=needs_strace),
    ]
    return cases

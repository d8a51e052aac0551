# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Under Wine: pages written into their own file through a handle that a
Windows program opened (start_with_output.c), not one that Linux handed
Wine, which Wine can neither cut nor extend.  Written over from the start,
the file must end where the page ends, also where the page is the shorter
(its CRs dropped, or its text ended by a 0x1A); appended to, it must gain
the page of the bytes it held, however many of them were CRs.

Through such handles too: a piece written over another file, which Windows
can write only where its disk is known to overwrite in place; and a run
stopped by Ctrl+C (Wine turns a SIGINT into CTRL_C_EVENT), which takes
back what it wrote and ends as a Ctrl+C ends a Windows program, unless it
was started with Ctrl+C ignored."""

import os
import signal
import subprocess
import time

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


def helper_command(command, name, way, options=()):
    """The command that runs `command` with the file `name`, opened `way`,
    as its standard output; `options` are start_with_output's."""
    emulator, line = command_line(command)
    return emulator + [START_WITH_OUTPUT, name, way, line, *options]


def start_with_output(command, folder, name, way, options=()):
    """Runs `command` with the file `name` of `folder`, opened `way`, as its
    standard output; the problems of its exit status and standard error."""
    done = subprocess.run(helper_command(command, name, way, options), cwd=folder,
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
                         skip=only_with_windows_handles)] + over_another_file_cases() + \
        stop_cases() + wine_disks.handle_disk_cases()


def appended_beyond_limit(pieces):
    """A file too large to hold gains its page through a handle that may only
    append, as through ">>"."""
    def special(command, folder, convention):
        path = os.path.join(folder, "notes.txt")
        size = os.path.getsize(path)
        problems = start_with_output(command, folder, "notes.txt", "append")
        return problems + page_of_beyond_file(path, size, MOST_HELD, pieces, convention)
    return special


# ------------------------------------------- a piece over another file

# Longer than any output below, and the next command's bytes after the run.
OLD_LONGER = b"OLD-" * 100000
AFTER = "<!-- the next command -->"


def over_another_file(command, folder, convention):
    """A piece written through a read-write handle over the start of a
    longer file, as "1<>" opens it.  Wine's disks are Linux file systems
    that Windows cannot tell, none known to overwrite in place, and Windows
    has no clone to put output written beside the file over it: the output
    is held to the end of the run, then not written at all.  The file keeps
    its bytes, and the handle its place, where the next write lands."""
    path = os.path.join(folder, "out.html")
    with open(path, "wb") as f:
        f.write(OLD_LONGER)
    problems = start_with_output(command, folder, "out.html", "read-write", [f"then={AFTER}"])
    with open(path, "rb") as f:
        got = f.read()
    after = AFTER.encode()
    return problems + differences(got, after + OLD_LONGER[len(after):], "the file")


def over_another_file_cases():
    rows = [("br 3", ["br", "3"]),
            ("br 60000, more than one write", ["br", "60000"])]
    return [Case(f"{label} over a longer file through a read-write Windows handle", args,
                 special=over_another_file, skip=only_with_windows_handles)
            for label, args in rows]


# ----------------------------------------------------------- Ctrl+C

# Real bytes, no holes: the page of it takes Wine long enough to write that
# the stop lands while the file grows.
STOP_TEXT_SIZE = 200 << 20
STOP_OLD = b"<P>kept</P>\r\n"
STATUS_CONTROL_C_EXIT = 0xC000013A


def write_stop_text(path):
    block = c.numbered_lines(100000, 9)
    with open(path, "wb") as f:
        for _ in range(-(-STOP_TEXT_SIZE // len(block))):
            f.write(block)


def running_in(folder, name):
    """The running process called `name` whose working folder is `folder`
    (a case's own), or None.  A Windows program's parent under Wine is no
    Linux parent of it, and one started in a process group of its own has a
    Linux session of its own."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                if f.read().strip() != name:
                    continue
            with open(f"/proc/{entry}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if os.readlink(f"/proc/{entry}/cwd") == folder and state != "Z":
                return int(entry)
        except OSError:
            continue
    return None


def stop_when_grown(command, folder, way, before, options):
    """Runs `command` through start_with_output into out.html, opened `way`,
    and sends the program SIGINT once the file holds more than its `before`
    bytes; the file's size just after the signal went, the command's exit
    status as start_with_output tells it, and the problems."""
    path = os.path.join(folder, "out.html")
    program = next(os.path.basename(w) for w in command
                   if isinstance(w, str) and w.endswith(".exe"))
    # A session of its own: no signal of the terminal's reaches it.
    proc = subprocess.Popen(helper_command(command, "out.html", way, ["status", *options]),
                            cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)
    try:
        deadline = time.monotonic() + 60
        while os.path.getsize(path) <= before and proc.poll() is None:
            if time.monotonic() > deadline:
                return None, None, ["the file never grew in 60 s"]
            time.sleep(0.001)
        target = running_in(os.path.realpath(folder), program)
        if target is None:
            return None, None, ["the program had ended before the stop could be sent"]
        os.kill(target, signal.SIGINT)
        size = os.path.getsize(path)
        out, err = proc.communicate(timeout=120)
        problems = [f"standard error not empty: {err[:200]!r}"] if err else []
        return size, out.strip().decode(errors="replace"), problems
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        left = running_in(os.path.realpath(folder), program)
        if left is not None:
            os.kill(left, signal.SIGKILL)


def stopped_by_ctrl_c(way, before, ignored=False):
    """`sys.exe page T big.txt` into out.html opened `way` (holding `before`),
    stopped by SIGINT once the file has grown: the file ends as it was, and
    the run with STATUS_CONTROL_C_EXIT.  Started with Ctrl+C ignored
    (`ignored`), the run ends whole, with status 0."""
    def special(command, folder, convention):
        text_path, path = os.path.join(folder, "big.txt"), os.path.join(folder, "out.html")
        try:
            write_stop_text(text_path)
            with open(path, "wb") as f:
                f.write(before)
            size, status, problems = stop_when_grown(command, folder, way, len(before),
                                                     ["new-group"] if ignored else [])
            if size is None:
                return problems
            want = before
            if ignored:
                with open(text_path, "rb") as f:
                    want += expected_bytes(c.page_file("T", "big.txt"), {"big.txt": f.read()},
                                           convention)
                if size >= len(want):  # else the stop may have come after the run
                    return problems + ["the run had written all of its page before the stop"]
            want_status = 0 if ignored else STATUS_CONTROL_C_EXIT
            if status != f"{want_status:08X}":
                problems.append(f"exit status {status or 'untold'}, want {want_status:08X} "
                                f"(stopped at {size} bytes)")
            with open(path, "rb") as f:
                return problems + differences(f.read(), want, "the file")
        finally:
            for name in (text_path, path):
                if os.path.exists(name):
                    os.unlink(name)
    return special


def stop_cases():
    rows = [
        ("page stopped by Ctrl+C, > through a Windows handle", "write", b"", False),
        ("page stopped by Ctrl+C, >> through a Windows handle onto old bytes", "append",
         STOP_OLD, False),
        # As "start /b" starts it: Ctrl+C does not stop the run.
        ("page started with Ctrl+C ignored, > through a Windows handle", "write", b"", True),
    ]
    return [Case(name, ["page", "T", "big.txt"], special=stopped_by_ctrl_c(way, before, ignored),
                 skip=only_with_windows_handles)
            for name, way, before, ignored in rows]

# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Hostile sinks and inputs: whatever happens, nothing on standard error and
exit status 0."""

import fcntl
import os
import subprocess
import threading
import time

import cases as c
from case_types import Case, File, b, boundary_path, differences, expected_bytes, write_sparse

# ----------------------------------------------------------- hostile sinks

def run_into(sink):
    """Runs the program with standard output on `sink` ("closed", "full")."""

    def special(command, folder, convention):
        kw = dict(cwd=folder, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20)
        if sink == "closed":
            done = subprocess.run(command, pass_fds=(), stdout=subprocess.DEVNULL,
                                  preexec_fn=lambda: os.close(1), **kw)
        else:
            with open("/dev/full", "wb") as full:
                done = subprocess.run(command, stdout=full, **kw)
        return status_problems(done.returncode, done.stderr)
    return special


def reader_leaves_early(command, folder, convention):
    """A reader that takes one byte and closes the pipe: the program must
    end within a second, with status 0 and nothing on standard error."""
    proc = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    proc.stdout.read(1)
    proc.stdout.close()
    start = time.monotonic()
    try:
        err = proc.stderr.read()
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return ["still running 5 s after its reader left"]
    problems = status_problems(proc.returncode, err)
    elapsed = time.monotonic() - start
    # Wine takes its time to end a process, the more so on a busy machine.
    limit = 3.0 if os.environ.get("HTMLPIECES_EMULATOR") else 1.0
    if elapsed > limit:
        problems.append(f"took {elapsed:.2f} s to end after its reader left (limit {limit} s)")
    return problems


def status_problems(returncode, stderr):
    problems = []
    if returncode != 0:
        problems.append(f"exit status {returncode}, want 0")
    if stderr:
        problems.append(f"standard error not empty: {stderr[:200]!r}")
    return problems


def hostile_cases():
    zero = "/dev/zero"
    return [
        Case("closed stdout, header", ["header", "t", "c"], special=run_into("closed")),
        Case("closed stdout, page", ["page", "t", "/etc/hostname"], special=run_into("closed")),
        Case("stdout on /dev/full, br", ["br", "100000"], special=run_into("full")),
        Case("stdout on /dev/full, page", ["page", "t", zero], special=run_into("full")),
        Case("reader leaves, br", ["br", "2147483647"], special=reader_leaves_early),
        Case("reader leaves, page /dev/zero", ["page", "t", zero], special=reader_leaves_early),
        Case("reader leaves, file /dev/zero", ["file", "t", "c", zero],
             special=reader_leaves_early),
        Case("reader leaves, page-ref2 /dev/zero", ["page-ref2", "u", "1", zero],
             special=reader_leaves_early),
    ] + hostile_input_cases()




# ------------------------------------------------------------ hostile inputs
#
# Expected bytes are built with the helpers of cases.py, which is imported
# when the cases are made (it imports this file itself).

ARG_MAX_BYTES = 131071  # the longest Linux argument, its NUL not counted
EVERY_BYTE = bytes(range(1, 256))


def under_emulator(runner):
    wine = any(os.path.basename(w).startswith("wine") for w in runner.emulator)
    return "not under Wine" if wine else None


def long_operand(seed):
    """An operand of the longest length, of printable bytes, percent signs
    and quotes included; `seed` makes operands of one case differ."""
    pattern = bytes(range(0x20, 0x7F))
    start = seed % len(pattern)
    turns = ARG_MAX_BYTES // len(pattern) + 1
    return ((pattern[start:] + pattern[:start]) * turns)[:ARG_MAX_BYTES]


def long_operand_cases(c):
    a, b_, t, l, v = (long_operand(i * 7) for i in range(5))
    zeros_then = lambda digits: b"0" * (ARG_MAX_BYTES - len(digits)) + digits
    minus_one = b"-" + zeros_then(b"1")[1:]
    cases = [
        Case("longest operands, header", ["header", a, b_], [c.head(a, b_)]),
        Case("longest operands, href", ["href", a, zeros_then(b"2"), minus_one, b_],
             [c.anchor(a, "_top", True, b_)]),
        Case("longest operands, href flag 0", ["href", a, b"1", zeros_then(b"0"), b_],
             [c.anchor(a, "_blank", False, b_)]),
        Case("longest operands, body six", ["body", a, "#", b_, t, "#", l],
             [c.body_attrs(background=a, text=b_, link=t, alink=l)]),
        Case("longest operands, body five", ["body", a, b_, t, l, v],
             [c.body_colors(a, b_, t, l, v)]),
        Case("longest operands, page-ref message", ["page-ref", a, b_, t],
             [c.redirect_message(a, b_, t)]),
        Case("longest operand, br", ["br", zeros_then(b"3")], [b"<BR><BR><BR>"]),
        # Too long a name for the file system: it cannot be opened, and the
        # failure line shows it whole.
        Case("longest operand, file path", ["file", "T", "C", a], c.file_page_failed("T", "C", a)),
        Case("longest operand, page path", ["page", "T", a], []),
        Case("longest operands, file page", ["file", a, b_, "text.txt"],
             c.file_page(a, b_, "text.txt"), files=c.FIXTURES),
    ]
    for case in cases:
        case.skip = under_emulator  # its command lines are far shorter
    return cases


def every_byte_cases(c):
    e = EVERY_BYTE
    return [
        Case("every byte, header", ["header", e, e], [c.head(e, e)]),
        Case("every byte, body two", ["body", e, e], [c.body_colors(e, e)]),
        Case("every byte, body-bg five", ["body-bg", e, e, e, e, e], [c.body_image(e, e, e, e, e)]),
        Case("every byte, body six", ["body", e, "#", e, "#", e, e],
             [c.body_attrs(background=e, text=e, vlink=e, alink=e)]),
        # Its first byte is no blank, sign or digit: both numbers are 0.
        Case("every byte, href", ["href", e, e, e, e], [c.anchor(e, "", False, e)]),
        Case("every byte, br", ["br", e], []),
        Case("every byte, page-ref", ["page-ref", e], [c.redirect(e)]),
        Case("every byte, page-ref message", ["page-ref", e, e, e], [c.redirect_message(e, e, e)]),
        Case("every byte, file page", ["file", e, e, e, "text.txt"],
             c.file_page(e, e, "text.txt", b"<BODY " + e + b">\n"), files=c.FIXTURES),
        Case("every byte, file path", ["file", "T", "C", e], c.file_page_failed("T", "C", e)),
        Case("every byte, page path", ["page", "T", e], []),
        Case("every byte, keyword", [e, "ver"], [c.NO_COMMAND]),
        Case("every byte, sys", ["sys", e], [c.NO_COMMAND]),
        Case("every byte, data", ["data", e], [c.NO_COMMAND]),
        Case("every byte, list", ["list", e], []),
    ]


def number(text):
    return int(text) if text else 0


def empty_operand_cases(c):
    def anchor(o):
        t = number(o[1])
        return [c.anchor(o[0], c.TARGETS[t] if 0 <= t <= 4 else "", number(o[2]) != 0, o[3])]

    def body_six(o):
        fields = ["background", "bgcolor", "text", "link", "vlink", "alink"]
        return [c.body_attrs(**{f: v for f, v in zip(fields, o) if v not in ("", "#")})]

    def file_attrs(o):
        if not o[3]:
            return c.file_page_failed(o[0], o[1], "", b"<BODY " + b(o[2]) + b">\n")
        return c.file_page(o[0], o[1], o[3], b"<BODY " + b(o[2]) + b">\n")

    def file_page(o):
        return c.file_page(*o) if o[2] else c.file_page_failed(o[0], o[1], "")

    def page_file(o):
        return c.page_file(*o) if o[1] else []

    def redirect_file(o):
        return c.redirect_file(*o) if o[2] else []

    # keyword, operands with no empty one, expected output for operands
    table = [
        ("header", ["Title", "UTF-8"], lambda o: [c.head(*o)]),
        ("body", ["#EEEEEE", "red"], lambda o: [c.body_colors(*o)]),
        ("body-bg", ["a.png", "#333"], lambda o: [c.body_image(*o)]),
        ("body", ["1", "2", "3", "4", "5"], lambda o: [c.body_colors(*o)]),
        ("body-bg", ["i", "t", "l", "v", "a"], lambda o: [c.body_image(*o)]),
        ("body", ["bg.png", "#FFFFFF", "#000000", "#0000FF", "#800080", "#FF0000"], body_six),
        ("href", ["u.html", "2", "1", "text"], anchor),
        ("page-ref", ["n.html", "3", "Moved"], lambda o: [c.redirect_message(*o)]),
        ("page-ref2", ["u", "5", "text.txt"], redirect_file),
        ("page", ["T", "text.txt"], page_file),
        ("file", ["T", "C", "text.txt"], file_page),
        ("file", ["T", "C", 'BGCOLOR="red"', "text.txt"], file_attrs),
    ]
    cases = []
    for keyword, operands, want in table:
        for at in range(len(operands)):
            o = operands[:at] + [""] + operands[at + 1:]
            cases.append(Case(f"empty operand {at + 1} of {keyword} with {len(o)}",
                              [keyword] + o, want(o), files=c.FIXTURES))
    # The empty keyword, at every argument count that has rows.
    cases += [Case(f"empty keyword with {n} operands", [""] + ["#"] * n, [c.NO_COMMAND])
              for n in range(7)]
    cases += [
        Case("empty second word, sys", ["sys", ""], [c.NO_COMMAND]),
        Case("empty second word, data", ["data", ""], [c.NO_COMMAND]),
        Case("empty second word, list", ["list", ""], []),
        Case("empty count, br", ["br", ""], []),
        Case("empty url, page-ref", ["page-ref", ""], [c.redirect("")]),
        Case("all empty, body six", ["body"] + [""] * 6, [b"<BODY>\n"]),
        Case("all empty, href", ["href", "", "", "", ""], [c.anchor("", "", False, "")]),
    ]
    return cases


# A FIFO: the test holds it open for writing before the program starts (so
# that the program's open does not wait), writes a first part, waits until
# the program has it open, writes the rest and closes it.

FIFO_FIRST = b"first line\n<b>second</b> line\n"
FIFO_REST = b"written after the open\nlast line, no line end"


def wait_for_open(pid, path, seconds):
    deadline = time.monotonic() + seconds
    fds = f"/proc/{pid}/fd"
    while time.monotonic() < deadline:
        try:
            if any(os.readlink(os.path.join(fds, fd)) == path for fd in os.listdir(fds)):
                return True
        except OSError:
            pass  # an entry closed while looking, or the program has ended
        time.sleep(0.005)
    return False


def fifo_run(pieces):
    def special(command, folder, convention):
        path = os.path.join(folder, "fifo")
        os.mkfifo(path)
        writer = os.open(path, os.O_RDWR)
        proc = None
        problems = []
        try:
            os.write(writer, FIFO_FIRST)
            proc = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if not wait_for_open(proc.pid, path, 10):
                problems.append("the program did not open the FIFO")
            os.write(writer, FIFO_REST)
        finally:
            os.close(writer)
        try:
            out, err = proc.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            return problems + ["still running 20 s after the FIFO was closed"]
        problems += status_problems(proc.returncode, err)
        return problems + differences(out, expected_bytes(pieces, {"fifo": FIFO_FIRST + FIFO_REST},
                                                          convention))
    return special


def fifo_cases(c):
    pages = [
        ("page", ["page", "T", "fifo"], c.page_file("T", "fifo")),
        ("file", ["file", "T", "C", "fifo"], c.file_page("T", "C", "fifo")),
        ("file attrs", ["file", "T", "C", "", "fifo"], c.file_page("T", "C", "fifo", b"<BODY >\n")),
        ("page-ref2", ["page-ref2", "u", "1", "fifo"], c.redirect_file("u", "1", "fifo")),
    ]
    return [Case(f"FIFO, {label}", args, special=fifo_run(want), skip=under_emulator)
            for label, args, want in pages]


# A sparse file of 5 GiB: zeros, then a last line.  The output goes through
# a pipe to a reader that counts it and keeps its first and last bytes.

SPARSE_ZEROS = 5 << 30
SPARSE_TAIL = b"\r\nlast line\n"


def counted_run(top, bottom):
    def special(command, folder, convention):
        write_sparse(os.path.join(folder, "sparse.txt"), SPARSE_ZEROS, SPARSE_TAIL)
        want_head = expected_bytes([top], {}, convention) + b"\0" * 64
        want_tail = expected_bytes([File("tail"), bottom], {"tail": SPARSE_TAIL}, convention)
        want_size = len(want_head) - 64 + SPARSE_ZEROS + len(want_tail)
        proc = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Under qemu the Windows-text copy of 5 GiB takes most of a minute.
        killer = threading.Timer(600 if os.environ.get("HTMLPIECES_EMULATOR") else 120, proc.kill)
        killer.start()
        try:
            fcntl.fcntl(proc.stdout.fileno(), fcntl.F_SETPIPE_SZ, 1 << 20)
        except OSError:
            pass  # a smaller pipe is only slower
        block = memoryview(bytearray(1 << 20))
        size, head, tail = 0, b"", b""
        while True:
            n = proc.stdout.readinto(block)
            if not n:
                break
            if len(head) < len(want_head):
                head += bytes(block[:len(want_head) - len(head)])
            tail = (tail + bytes(block[max(0, n - len(want_tail)):n]))[-len(want_tail):]
            size += n
        err = proc.stderr.read()
        proc.wait()
        killer.cancel()
        problems = status_problems(proc.returncode, err)
        if size != want_size:
            problems.append(f"output has {size} bytes, want {want_size}")
        if head != want_head:
            problems.append(f"output starts {head[-80:]!r}, want {want_head[-80:]!r}")
        if tail != want_tail:
            problems.append(f"output ends {tail!r}, want {want_tail!r}")
        return problems
    return special


def sparse_cases(c):
    """Past 4 GiB, where a 32-bit count or size would wrap, with `page`
    (straight into the page) and `file` (inside its PRE block)."""
    pre = b'<DIV ALIGN="center">\n<PRE>\n'
    rows = [
        ("page", ["page", "T", "sparse.txt"], c.head("T", "UTF-8") + c.DEFAULT_BODY,
         b"</BODY>\n</HTML>\n"),
        ("file", ["file", "T", "C", "sparse.txt"], c.head("T", "C") + c.DEFAULT_BODY + pre,
         b"</PRE>\n" + c.TAIL),
    ]
    return [Case(f"sparse 5 GiB file, {keyword}", args, special=counted_run(top, bottom),
                 skip=under_emulator)
            for keyword, args, top, bottom in rows]


def boundary_cases(c):
    ver = ["sys", "ver"]
    return [
        Case("kestrolo.exe ending at byte 254", ver, [c.VERSION],
             program=boundary_path("kestrolo.exe", 254)),
        Case("kestrolo.exe ending at byte 255", ver, [c.SYSTEM_ERROR],
             program=boundary_path("kestrolo.exe", 255)),
        Case("sys.exe ending at byte 255, kestrolo.exe earlier", ver, [c.VERSION],
             program=boundary_path("sys.exe", 255, lead="kestrolo.exe.")),
    ]


def hostile_input_cases():
    return (long_operand_cases(c) + every_byte_cases(c) + empty_operand_cases(c)
            + fifo_cases(c) + sparse_cases(c) + boundary_cases(c))

# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Batch files, run by cmd /c, that compose pages from pieces with ">" and
">>", and the program started by cmd /c under a name of its own.  cmd reads the quotes, "&", "^" and "%%" of the file, the C runtime
splits what cmd passes on; each file the batch writes is compared byte for
byte, and cmd's own standard output and standard error stay empty.  (">"
and ">>" onto a nearly full drive: wine_disks.py.)

The C runtimes split "" inside quotes two ways: Wine's msvcrt, as Visual
C++ 2008 and later do, stays inside the quotes after it; the msvcrt.dll of
Windows, which the program uses there, leaves them.  Only forms on which
both agree are used: a "" pair with no blank after it before the closing
quote.
"""

import os
import shutil
import subprocess

import cases as c
from case_types import Case, boundary_path, differences, expected_bytes
from code_pages import encode
import wine_disks

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                       "windows", "page.bat")


def batch_lines(*lines, code_page=1252):
    return "".join(line + "\r\n" for line in lines).encode(f"cp{code_page}")


def run_batch(script, outputs, files):
    """Runs `script` (bytes) as run.bat beside sys.exe in the case folder;
    `outputs` maps each file it must write to its pieces (native
    convention), `files` the fixtures those pieces name, or to a function
    of the convention that gives the bytes."""
    def special(command, folder, convention):
        emulator, program = command[:-1], command[-1]
        try:
            os.link(program, os.path.join(folder, "sys.exe"))
        except OSError:
            shutil.copy2(program, os.path.join(folder, "sys.exe"))
        with open(os.path.join(folder, "run.bat"), "wb") as f:
            f.write(script)
        done = subprocess.run(emulator + ["cmd", "/c", "run.bat"], cwd=folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        problems = [] if done.returncode == 0 else [f"cmd ended with {done.returncode}"]
        for stream, data in [("standard output", done.stdout), ("standard error", done.stderr)]:
            if data:
                problems.append(f"cmd's {stream} not empty: {data[:200]!r}")
        for name, pieces in outputs.items():
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                problems.append(f"{name} was not written")
                continue
            with open(path, "rb") as f:
                got = f.read()
            want = pieces(convention) if callable(pieces) else expected_bytes(pieces, files,
                                                                                convention)
            problems += differences(got, want, name)
        return problems
    return special


def batch_case(name, script, outputs, files=None, skip=None):
    files = files or {}
    return Case(name, [], files=files, special=run_batch(script, outputs, files), skip=skip)


def example_case():
    """examples/windows/page.bat, as it stands in the tree."""
    with open(EXAMPLE, "rb") as f:
        script = f.read()
    links = (c.anchor("list.html?from=1&count=1024", "", False, "All 2^10 entries") + b"<BR>"
             + c.anchor("quote.html", "_blank", True, 'She said "hi"') + b"<BR>"
             + c.anchor("sale.html", "", True, "100% off"))
    files = {"links": links}
    return batch_case("examples/windows/page.bat", script,
                      {"links.txt": [links], "page.html": c.page_file("Tom & Jerry", "links")},
                      files)


def specials_case():
    script = batch_lines(
        "@echo off",
        'sys.exe body "#" "" "two  blanks" """" "a""b" "say ""hi""" > out.html',
        'sys.exe href "a.html?x=1&y=2" 1 0 "Tom & Jerry ^ 100%%" >> out.html',
        "sys.exe page-ref next.html 5 100%% >> out.html",
        "sys.exe page T *.txt >> out.html",
        "sys.exe file Files UTF-8 *.txt >> out.html",
    )
    out = [c.body_attrs(text="two  blanks", link='"', vlink='a"b', alink='say "hi"')
           + c.anchor("a.html?x=1&y=2", "_blank", False, "Tom & Jerry ^ 100%")
           + c.redirect_message("next.html", "5", "100%")]
    # No wildcard is expanded: with two .txt files beside it, "*.txt" still
    # names no file.
    out += c.file_page_failed("Files", "UTF-8", "*.txt")
    return batch_case("quotes, & and ^ in quotes, %%, *.txt", script, {"out.html": out},
                      {"a.txt": b"a\n", "b.txt": b"b\n"})


def appended_to_itself_case():
    """cmd's ">>" onto the file the page shows, of CR LF lines: the page
    carries the bytes the file held, every CR dropped.  A file read in text
    mode would give fewer bytes than its size, and the copy would go on into
    the page appended after them; the file is far larger than the output
    buffer, so that part of the page is there before the copy ends."""
    original = c.numbered_lines(162500, 7).replace(b"\n", b"\r\n")  # 1.5 MB
    files = {"notes.txt": original}
    script = batch_lines("@echo off", "sys.exe page T notes.txt >> notes.txt")
    page = c.page_file("T", "notes.txt")
    want = lambda convention: original + expected_bytes(page, files, convention)
    return batch_case(">> onto its own file of CR LF lines", script, {"notes.txt": want}, files)


def only_under_932(runner):
    # cmd reads a batch file in the console's code page, which is 932 when
    # the ANSI code page is; under 1252 it is 437, and the two differ.
    return None if runner.code_page == 932 else "a Japanese batch file needs code page 932"


def japanese_case(code_page):
    e = lambda text: encode(text, code_page)
    script = batch_lines(
        "@echo off",
        'sys.exe href "目次.html" 0 1 "目次へ戻る" > 部品.txt',
        "sys.exe br 2 >> 部品.txt",
        'sys.exe page "日本語のページ" 部品.txt > ページ.html',
        code_page=932)
    part = c.anchor(e("目次.html"), "", True, e("目次へ戻る")) + b"<BR><BR>"
    files = {"part": part}
    return batch_case("Japanese names and text", script,
                      {"部品.txt": [part], "ページ.html": c.page_file(e("日本語のページ"), "part")},
                      files, skip=only_under_932)


def started_by_cmd(place, want):
    """Links the program as `place(folder)`, a path relative to the case's
    folder as Wine shows that folder, and runs "cmd /c NAME sys ver" in the
    program's folder: cmd hands over the name as typed, not the program's
    path, so the guard must take the path from the system."""
    def special(command, folder, convention):
        emulator, program = command[:-1], command[-1]
        relative = place("Z:" + folder.replace("/", "\\"))
        where = os.path.join(folder, os.path.dirname(relative))
        name = os.path.basename(relative)
        os.makedirs(where, exist_ok=True)
        os.link(program, os.path.join(where, name))
        done = subprocess.run(emulator + ["cmd", "/c", name, "sys", "ver"], cwd=where,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        problems = [] if done.returncode == 0 else [f"cmd ended with {done.returncode}"]
        if done.stderr:
            problems.append(f"standard error not empty: {done.stderr[:200]!r}")
        return problems + differences(done.stdout, expected_bytes([want], {}, convention))
    return special


def cmd_start_cases():
    rows = [
        ("typed tool.exe, program in sys.exe.d", lambda view: "sys.exe.d/tool.exe", c.VERSION),
        # The path in the code page is cut at 254 bytes, however long it is.
        ("typed sys.exe, its path's name ends at byte 254",
         boundary_path("sys.exe", 254, after=""), c.VERSION),
        ("typed sys.exe, its path's name ends at byte 255",
         boundary_path("sys.exe", 255, after=""), c.SYSTEM_ERROR),
    ]
    return [Case(f"cmd /c, {name}", [], special=started_by_cmd(place, want))
            for name, place, want in rows]


def batch_cases(code_page):
    return ([example_case(), specials_case(), japanese_case(code_page), appended_to_itself_case()]
            + cmd_start_cases() + wine_disks.cmd_cases())

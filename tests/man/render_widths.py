#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Renders both manual pages the way man-db renders them when installed, at
every terminal width from 40 to 200 columns, each run under a time limit.

The pages are laid out, gzipped, in a temporary tree shaped as an installed
one (DIR/man/man1/sys.exe.1.gz, DIR/man/ja/man1/sys.exe.1.gz) and shown by
man-db's own `man` with MANPATH=DIR/man and MANWIDTH=N, so that every step
of its pipeline is the one a user gets: for the Japanese page man-db sees
"ja" in the page's folder and puts `.mso ja.tmac` and `.hla ja` before the
page (`man --debug` says "Macro language ja"), then preconv, tbl and
`nroff -mandoc -rLL=Nn`.  A run fails when it does not end within the time
limit (troff can loop for ever on a line it cannot break), exits with
another status than 0, or, from 80 columns on, prints any troff warning or
writes a line wider than the terminal (a Japanese character takes two
columns): a literal longer than that must be shown broken, with a marker.
The header must name the volume (and no "BSD"), and from 80 columns the
footer the release (htmlpieces and the version of CMakeLists.txt's
project()).  The Japanese
output must also leave no blank after a full stop, and the Japanese source
have no line that is a lone number.

Read from the tree with `man -l` (man-db loads no Japanese macros for a page
outside a ja folder, so the Japanese page must load them itself), both pages
at 80 columns must give no troff warning and no line wider than 80 columns,
and the English page must render the same bytes in the C locale as in
C.UTF-8 (an example that only works in a UTF-8 locale does not).

    render_widths.py [--timeout SECONDS] [--widths FROM-TO] [--jobs N]

Needs man-db and groff-base (which holds ja.tmac).  Exits 1 on a failure.
"""

import argparse
import concurrent.futures
import gzip
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unicodedata
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
WARNINGS_FROM = 80


@dataclass(frozen=True)
class Page:
    source: str      # the page in the tree
    folder: str      # its folder below man/, as installed
    language: list   # man's options that pick it
    header: str      # the middle of its first line


PAGES = [
    Page("doc/sys.exe.1", "man1", [], "User Commands"),
    Page("doc/ja/sys.exe.1", "ja/man1", ["-L", "ja"], "ユーザーコマンド"),
]
# A blank after 「。」 that troff made from a line end in the source: Japanese
# sentences run on without one.
BLANK_AFTER_FULL_STOP = re.compile(r"。 +\S")
LONE_NUMBER = re.compile(r"^[0-9]+$")
RELEASE = "htmlpieces " + re.search(r"project\(htmlpieces VERSION (\S+)",
                                    (ROOT / "CMakeLists.txt").read_text("utf-8")).group(1)


def lay_out(tree):
    for page in PAGES:
        folder = tree / "man" / page.folder
        folder.mkdir(parents=True, exist_ok=True)
        data = (ROOT / page.source).read_bytes()
        (folder / "sys.exe.1.gz").write_bytes(gzip.compress(data, 9, mtime=0))


def environment(tree, width):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("LC_", "MAN", "GROFF")) and key not in ("LANG", "LANGUAGE")}
    # C.UTF-8 is on every Debian system; -L picks the page's language.
    env.update(LC_ALL="C.UTF-8", MANPATH=str(tree / "man"), MANWIDTH=str(width), MANPAGER="cat",
               PAGER="cat")
    return env


def render(tree, page, width, timeout, debug=False):
    """Returns (seconds, status or None on time-out, standard output, standard error)."""
    command = ["man", *(["--debug"] if debug else []), *page.language, "sys.exe"]
    start = time.monotonic()
    # In a session of its own, so that a troff that loops is ended with man.
    with subprocess.Popen(command, env=environment(tree, width), cwd=tree,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, start_new_session=True) as process:
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            return time.monotonic() - start, None, "", ""
    return (time.monotonic() - start, process.returncode,
            out.decode("utf-8", "replace"), err.decode("utf-8", "replace"))


def columns(line):
    """The columns a line of man's output takes on a terminal."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def problems(page, width, status, out, err):
    found = []
    if status is None:
        return ["did not end within the time limit"]
    if status != 0:
        found.append(f"exit status {status}")
    warnings = [line for line in err.splitlines() if line.strip()]
    if warnings and width >= WARNINGS_FROM:
        found += [f"troff: {line}" for line in warnings[:5]]
    lines = out.splitlines()
    if width >= WARNINGS_FROM:
        found += [f"line of {columns(line)} columns: {line.strip()!r}" for line in lines
                  if columns(line) > width][:5]
    if not lines or page.header not in lines[0] or "BSD" in lines[0]:
        found.append(f"first line is not the {page.header!r} header: {lines[:1]!r}")
    footer = [line for line in lines if line.strip()][-1:]
    # (Below 80 columns man's footer runs its three parts into each other.)
    if width >= WARNINGS_FROM and (not footer or RELEASE not in footer[0]):
        found.append(f"last line does not name {RELEASE!r}: {footer!r}")
    if page.language:
        found += [f"blank after 。: {line.strip()!r}" for line in lines
                  if BLANK_AFTER_FULL_STOP.search(line)][:5]
    return found


def check_sources():
    failures = []
    for page in PAGES:
        if not page.language:
            continue
        for number, line in enumerate((ROOT / page.source).read_text("utf-8").splitlines(), 1):
            if LONE_NUMBER.match(line):
                failures.append(f"{page.source}:{number}: a line that is a lone number "
                                "(it shows as a number with blanks around it)")
    return failures


def render_local(page, width, locale, timeout):
    """`man -l` on the page in the tree: (status or None, output, errors)."""
    env = environment(Path("/nonexistent"), width)
    env.update(LC_ALL=locale)
    env.pop("MANPATH")
    try:
        done = subprocess.run(["man", "-l", str(ROOT / page.source)], env=env, cwd=ROOT,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                              check=False)
    except subprocess.TimeoutExpired:
        return None, "", ""
    return (done.returncode, done.stdout.decode("utf-8", "replace"),
            done.stderr.decode("utf-8", "replace"))


def check_local(timeout):
    failures = []
    for page in PAGES:
        status, out, err = render_local(page, WARNINGS_FROM, "C.UTF-8", timeout)
        if status != 0:
            failures.append(f"man -l {page.source}: exit status {status}")
            continue
        failures += [f"man -l {page.source}: troff: {line}" for line in err.splitlines()
                     if line.strip()][:5]
        failures += [f"man -l {page.source}: line of {columns(line)} columns: {line.strip()!r}"
                     for line in out.splitlines() if columns(line) > WARNINGS_FROM][:5]
        if not page.language:
            status_c, out_c, _ = render_local(page, WARNINGS_FROM, "C", timeout)
            if status_c != 0 or out_c != out:
                differ = [(a, b) for a, b in zip(out_c.splitlines(), out.splitlines()) if a != b]
                failures.append(f"man -l {page.source}: the C locale shows another page than "
                                f"C.UTF-8: {differ[:1]!r}")
    return failures


def check_set_up(tree, timeout):
    """man-db must load ja.tmac for the Japanese page, or the widths test
    would measure a page no user sees."""
    _, status, _, err = render(tree, PAGES[1], 80, timeout, debug=True)
    if status != 0 or "Macro language ja" not in err:
        return ["man --debug -L ja sys.exe: man-db did not load the ja macros "
                "(no 'Macro language ja' in its debug output)"]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--timeout", type=float, default=10.0, help="seconds a run may take")
    parser.add_argument("--widths", default="40-200", help="FROM-TO, both included")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    low, high = (int(part) for part in options.widths.split("-"))
    failures = check_sources()
    slowest = 0.0
    warned = 0
    with tempfile.TemporaryDirectory(prefix="htmlpieces-man-") as temp:
        tree = Path(temp)
        lay_out(tree)
        failures += check_set_up(tree, options.timeout)
        failures += check_local(options.timeout)
        runs = [(page, width) for page in PAGES for width in range(low, high + 1)]
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            results = pool.map(lambda run: (run, render(tree, *run, options.timeout)), runs)
            for (page, width), (seconds, status, out, err) in results:
                slowest = max(slowest, seconds)
                warned += bool(err.strip()) and width < WARNINGS_FROM
                failures += [f"{page.source} at {width} columns: {problem}"
                             for problem in problems(page, width, status, out, err)]
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"render_widths: {len(runs)} renderings ({len(PAGES)} pages, widths {low} to {high}), "
          f"slowest {slowest:.2f} s (limit {options.timeout:g} s), {warned} below "
          f"{WARNINGS_FROM} columns with troff warnings; {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

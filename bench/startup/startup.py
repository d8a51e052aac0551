#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Wall time of one run of sys.exe, per command, next to programs that write
exactly the same bytes and do nothing else:

- the floor: static, no C library, one write(2), exit (floor.c);
- a static C program linked with musl (when musl-gcc is installed), and one
  linked with glibc: main does one write(2) (one_write.c).

Each command's bytes are what sys.exe writes for it; the C programs are
built around those bytes, so all of them write the same.  The runs go in
interleaved rounds of posix_spawn and wait (spawn_rounds.c), standard output
to /dev/null; the table gives the median microseconds of a run and sys.exe's
ratio to the floor and to the glibc program.

    bench/startup/startup.py [--rounds N] [--env FILE] [--check] PROGRAM

--env runs every program in exactly the variables of FILE (glibc's start-up
reads them all); bench/environment is a login shell's.  --check makes the
exit status 1 when a command is over 1.35 times the floor or over 0.6 times
the glibc program.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FLOOR_LIMIT = 1.35
GLIBC_LIMIT = 0.6

# A small page's text: 2 KiB of short lines.
NOTE = b"".join(b"line %04d of a small text file, as a page shows it\n" % i
                for i in range(40))[:2048]

COMMANDS = [
    ["header", "Hello", "UTF-8"],
    ["sel_td"],
    ["list", "txtdec"],
    ["body", "#", "#FFFFEE", "#", "#", "#", "#FF0000"],
    ["href", "https://example.org/", "1", "0", "Example"],
    ["br", "3"],
    ["page-ref", "https://example.org/next.html"],
    ["bogus"],
    ["file", "Notes", "UTF-8", "note.txt"],
]


def c_literal(data):
    return "".join("\\x%02x" % byte for byte in data)


def build(work, index, data):
    """The three programs that write `data`; None for one that cannot be
    built here (no musl)."""
    folder = os.path.join(work, f"c{index}")
    os.mkdir(folder)
    with open(os.path.join(folder, "bytes.h"), "w") as f:
        f.write(f'static const char bytes[] = "{c_literal(data)}";\n')
    recipes = {
        "floor": ["cc", "-O2", "-static", "-nostdlib", "-fno-stack-protector", "-fno-pie",
                  "-no-pie", os.path.join(HERE, "floor.c")],
        "musl": ["musl-gcc", "-O2", "-static", os.path.join(HERE, "one_write.c")],
        "glibc": ["cc", "-O2", "-static", os.path.join(HERE, "one_write.c")],
    }
    programs = {}
    for name, recipe in recipes.items():
        if shutil.which(recipe[0]) is None:
            programs[name] = None
            continue
        out = os.path.join(folder, name)
        subprocess.run(recipe + ["-I", folder, "-o", out], check=True)
        programs[name] = out
    return programs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=2000)
    parser.add_argument("--env", default="-")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="htmlpieces-startup-")
    try:
        return run(args, work)
    finally:
        shutil.rmtree(work)


def run(args, work):
    sys_exe = os.path.join(work, "sys.exe")  # the program checks its own name
    try:
        os.link(args.program, sys_exe)
    except OSError:
        shutil.copy2(args.program, sys_exe)
    with open(os.path.join(work, "note.txt"), "wb") as f:
        f.write(NOTE)
    driver = os.path.join(work, "spawn_rounds")
    subprocess.run(["cc", "-O2", "-o", driver, os.path.join(HERE, "spawn_rounds.c")], check=True)

    kinds = ["sys.exe", "floor", "musl", "glibc"]
    groups, rows = [], []
    for i, command in enumerate(COMMANDS):
        data = subprocess.run([sys_exe] + command, cwd=work, stdout=subprocess.PIPE,
                              check=True).stdout
        built = dict(build(work, i, data), **{"sys.exe": sys_exe})
        row = []
        for kind in kinds:
            path = built[kind]
            if path is None:
                row.append(None)
                continue
            got = subprocess.run([path] + (command if kind == "sys.exe" else []), cwd=work,
                                 stdout=subprocess.PIPE, check=True).stdout
            if got != data:
                print(f"{kind} does not write what sys.exe writes for {command}", file=sys.stderr)
                return 2
            row.append(len(groups))
            groups.append([path] + (command if kind == "sys.exe" else []))
        rows.append(row)

    line = [driver, str(args.rounds), os.path.abspath(args.env) if args.env != "-" else "-"]
    for i, group in enumerate(groups):
        line += (["--"] if i else []) + group
    medians = [float(x) for x in
               subprocess.run(line, cwd=work, stdout=subprocess.PIPE, check=True).stdout.split()]

    print(f"median µs per run over {args.rounds} interleaved rounds, stdout to /dev/null")
    print(f"{'command':<44} {'floor':>7} {'musl C':>7} {'glibc C':>7} {'sys.exe':>7} "
          f"{'/floor':>7} {'/glibc':>7}")
    over = False
    for command, row in zip(COMMANDS, rows):
        t = [medians[k] if k is not None else None for k in row]
        to_floor, to_glibc = t[0] / t[1], t[0] / t[3]
        mark = ""
        if to_floor > FLOOR_LIMIT or to_glibc > GLIBC_LIMIT:
            over, mark = True, "  over"
        cells = [f"{x:7.1f}" if x is not None else f"{'-':>7}" for x in (t[1], t[2], t[3], t[0])]
        print(f"{' '.join(command)[:44]:<44} {' '.join(cells)} {to_floor:7.3f} {to_glibc:7.3f}"
              f"{mark}")
    print(f"targets: at most {FLOOR_LIMIT} times the floor and {GLIBC_LIMIT} times glibc C")
    return 1 if args.check and over else 0


if __name__ == "__main__":
    sys.exit(main())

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

    bench/startup/startup.py [--rounds N] [--env FILE] [--check] [--json FILE]
                             PROGRAM [PROGRAM...]

Several programs (a build before and after a change, say) run in the same
rounds, each as sys.exe in a folder of its own, so that their figures are
paired; each gets its own columns.  --env runs every program in exactly the
variables of FILE (glibc's start-up reads them all); bench/environment is a
login shell's.  --check makes the exit status 1 when a program misses a
target: a command over 1.3 times the floor, or a median of the commands'
ratios over 1.15 times the floor or over 0.6 times the glibc program.
--json writes the figures to FILE as well.
"""

import argparse
import json
import os
import statistics
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FLOOR_LIMIT = 1.3          # each command, times the floor
FLOOR_MEDIAN_LIMIT = 1.15  # the median of the commands' ratios
GLIBC_MEDIAN_LIMIT = 0.6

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
    parser.add_argument("programs", nargs="+", metavar="PROGRAM")
    parser.add_argument("--rounds", type=int, default=2000)
    parser.add_argument("--env", default="-")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--json")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="htmlpieces-startup-")
    try:
        return run(args, work)
    finally:
        shutil.rmtree(work)


def install(program, folder):
    """The program as `folder`/sys.exe: it checks its own name."""
    os.mkdir(folder)
    path = os.path.join(folder, "sys.exe")
    try:
        os.link(program, path)
    except OSError:
        shutil.copy2(program, path)
    return path


def measure(args, work):
    """{"commands": [{"command", "floor", "musl", "glibc", "programs": [µs]}]}"""
    programs = [install(p, os.path.join(work, f"p{i}")) for i, p in enumerate(args.programs)]
    with open(os.path.join(work, "note.txt"), "wb") as f:
        f.write(NOTE)
    driver = os.path.join(work, "spawn_rounds")
    subprocess.run(["cc", "-O2", "-o", driver, os.path.join(HERE, "spawn_rounds.c")], check=True)

    groups, rows = [], []
    for i, command in enumerate(COMMANDS):
        data = subprocess.run([programs[0]] + command, cwd=work, stdout=subprocess.PIPE,
                              check=True).stdout
        built = build(work, i, data)
        row = {}
        for kind, path in [("floor", built["floor"]), ("musl", built["musl"]),
                           ("glibc", built["glibc"])] + list(enumerate(programs)):
            if path is None:
                row[kind] = None
                continue
            line = [path] + (command if path in programs else [])
            got = subprocess.run(line, cwd=work, stdout=subprocess.PIPE, check=True).stdout
            if got != data:
                raise SystemExit(f"{path} does not write what sys.exe writes for {command}")
            row[kind] = len(groups)
            groups.append(line)
        rows.append(row)

    line = [driver, str(args.rounds), os.path.abspath(args.env) if args.env != "-" else "-"]
    for i, group in enumerate(groups):
        line += (["--"] if i else []) + group
    medians = [float(x) for x in
               subprocess.run(line, cwd=work, stdout=subprocess.PIPE, check=True).stdout.split()]
    at = lambda k: medians[k] if k is not None else None
    return {"rounds": args.rounds, "env": args.env, "programs": args.programs,
            "commands": [{"command": command, "floor": at(row["floor"]), "musl": at(row["musl"]),
                          "glibc": at(row["glibc"]),
                          "programs": [at(row[i]) for i in range(len(programs))]}
                         for command, row in zip(COMMANDS, rows)]}


def summary(figures, p):
    """Program p's ratios to the floor and to glibc, per command, and whether
    it misses a target."""
    to_floor = [c["programs"][p] / c["floor"] for c in figures["commands"]]
    to_glibc = [c["programs"][p] / c["glibc"] for c in figures["commands"]]
    floor_median, glibc_median = statistics.median(to_floor), statistics.median(to_glibc)
    missed = (max(to_floor) > FLOOR_LIMIT or floor_median > FLOOR_MEDIAN_LIMIT
              or glibc_median > GLIBC_MEDIAN_LIMIT)
    return to_floor, to_glibc, floor_median, glibc_median, missed


def show(figures):
    count = len(figures["programs"])
    print(f"median µs per run over {figures['rounds']} interleaved rounds, stdout to /dev/null")
    for p, program in enumerate(figures["programs"]):
        print(f"program {p + 1}: {program}")
    head = f"{'command':<40} {'floor':>7} {'musl C':>7} {'glibc C':>7}"
    for p in range(count):
        tag = f" {p + 1}" if count > 1 else ""
        head += f" {'sys.exe' + tag:>9} {'/floor':>6} {'/glibc':>6}"
    print(head)
    sums = [summary(figures, p) for p in range(count)]
    for i, c in enumerate(figures["commands"]):
        cells = [f"{x:7.1f}" if x is not None else f"{'-':>7}"
                 for x in (c["floor"], c["musl"], c["glibc"])]
        line = f"{' '.join(c['command'])[:40]:<40} {' '.join(cells)}"
        for p, s in enumerate(sums):
            over = "*" if s[0][i] > FLOOR_LIMIT else " "
            line += f" {c['programs'][p]:9.1f} {s[0][i]:6.3f}{over}{s[1][i]:6.3f}"
        print(line)
    line = f"{'median of the ratios':<40} {'':>7} {'':>7} {'':>7}"
    for s in sums:
        line += f" {'':>9} {s[2]:6.3f} {s[3]:6.3f}"
    print(line)
    print(f"targets: each command at most {FLOOR_LIMIT} times the floor (* marks one over); "
          f"the median at most {FLOOR_MEDIAN_LIMIT} times the floor and "
          f"{GLIBC_MEDIAN_LIMIT} times glibc C")
    for p, s in enumerate(sums):
        if s[4]:
            print(f"program {p + 1} misses a target")
    return any(s[4] for s in sums)


def run(args, work):
    figures = measure(args, work)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)
    missed = show(figures)
    return 1 if args.check and missed else 0


if __name__ == "__main__":
    sys.exit(main())

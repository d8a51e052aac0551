#!/usr/bin/env python3
"""Runs the built program as a process, one row per case, and compares its
standard output byte for byte, its standard error (always empty) and its exit
status (always 0).

Expected outputs are written in the native convention.  For a build with the
Windows text convention the runner derives the bytes that build must write:
a copied file loses every CR and everything from its first 0x1A on, and then
every LF of the whole output becomes CR LF.

    run_e2e.py --program build/test/sys.exe --convention native --group pages

The program is run through hard links (or copies) with the file names a case
needs, because it checks the name it runs under.  HTMLPIECES_EMULATOR, when
set, is put before the program (for example "wine").
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

from case_types import File, Stream
from cases import GROUPS


def fixture_bytes(data, convention):
    if convention == "windows":
        end = data.find(b"\x1a")
        if end >= 0:
            data = data[:end]
        data = data.replace(b"\r", b"")
    return data


def expected_bytes(pieces, files, convention):
    out = bytearray()
    for piece in pieces:
        if isinstance(piece, File):
            out += fixture_bytes(files[piece.name], convention)
        else:
            out += piece
    if convention == "windows":
        out = out.replace(b"\n", b"\r\n")
    return bytes(out)


def first_difference(got, want):
    for i, (a, b) in enumerate(zip(got, want)):
        if a != b:
            return i
    return min(len(got), len(want))


def show(data, at):
    return repr(data[max(0, at - 40):at + 40])


class Runner:
    def __init__(self, program, convention, emulator, work):
        self.program = os.path.abspath(program)
        self.convention = convention
        self.emulator = emulator
        self.work = work
        self.installed = {}

    def install(self, name):
        """The program under the relative path `name` (folders allowed)."""
        bin_dir = os.path.join(self.work, "bin")
        if callable(name):
            name = name(bin_dir)
        if name not in self.installed:
            path = os.path.join(bin_dir, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            try:
                os.link(self.program, path)
            except OSError:
                shutil.copy2(self.program, path)
            self.installed[name] = path
        return self.installed[name]

    def command(self, case):
        program = self.install(case.program)
        return self.emulator + [program] + [a.encode("latin-1") if isinstance(a, str) else a
                                            for a in case.args]

    def case_dir(self, case):
        folder = tempfile.mkdtemp(dir=self.work, prefix="case-")
        for name, data in case.files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        if case.prepare:
            case.prepare(folder)
        return folder

    def run(self, case):
        """Returns a list of failure messages, empty when the case passes."""
        folder = self.case_dir(case)
        if case.special:
            return case.special(self.command(case), folder, self.convention)
        out_path = os.path.join(folder, ".stdout")
        with open(out_path, "wb") as out:
            done = subprocess.run(self.command(case), cwd=folder, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=subprocess.PIPE, timeout=60)
        problems = []
        if done.returncode != 0:
            problems.append(f"exit status {done.returncode}, want 0")
        if done.stderr:
            problems.append(f"standard error not empty: {done.stderr[:200]!r}")
        if isinstance(case.want, Stream):
            problems += case.want.check(out_path, self.convention)
        else:
            with open(out_path, "rb") as f:
                got = f.read()
            want = expected_bytes(case.want, case.files, self.convention)
            if got != want:
                at = first_difference(got, want)
                problems.append(f"output differs at byte {at} (got {len(got)} bytes, want "
                                f"{len(want)})\n      got:  {show(got, at)}\n      want: "
                                f"{show(want, at)}")
        return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--convention", choices=["native", "windows"], required=True)
    parser.add_argument("--group", action="append", choices=sorted(GROUPS))
    args = parser.parse_args()
    emulator = shlex.split(os.environ.get("HTMLPIECES_EMULATOR", ""))
    groups = args.group or sorted(GROUPS)
    failed = passed = skipped = 0
    with tempfile.TemporaryDirectory(prefix="htmlpieces-e2e-") as work:
        runner = Runner(args.program, args.convention, emulator, os.path.realpath(work))
        for group in groups:
            for case in GROUPS[group]():
                reason = case.skip(runner) if case.skip else None
                if reason:
                    skipped += 1
                    print(f"skip {group}/{case.name}: {reason}")
                    continue
                problems = runner.run(case)
                if problems:
                    failed += 1
                    print(f"FAIL {group}/{case.name}")
                    for p in problems:
                        print(f"    {p}")
                else:
                    passed += 1
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

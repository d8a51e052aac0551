#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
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
set, is put before the program (for example "wine", or "qemu-arm-static").

Under qemu-user every case runs: the program's system calls go to this
machine's kernel, so its pipes, sockets, FIFOs, terminals and limits are
real; a first argument other than the program's path is set with qemu's -0,
and qemu itself answers what /proc/self/exe names.

Under Wine the program sees its folder as a path on drive Z:, and the runner
skips, each with its reason printed, the cases that cannot pass there for a
reason of Wine's own (see wine_skip).  With --code-page it runs every
program in the locale that gives Wine that ANSI code page, hands operands
over as the text they spell there, and can run the groups made for one code
page (codepage_cases.py).
"""

import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import traceback

import cases
import code_pages
import codepage_cases
import hostile
import platform_cases
import refused_cases
import stopped_cases
import taken_back_cases
import wine_handles
from case_types import Stream, Symlink, differences, expected_bytes

GROUPS = dict(cases.GROUPS, hostile=hostile.hostile_cases,
              platform=lambda: platform_cases.platform_cases() + wine_handles.handle_cases(),
              refused=refused_cases.refused_cases,
              stopped=stopped_cases.stopped_cases,
              taken_back=taken_back_cases.taken_back_cases)


def is_wine(emulator):
    return any(os.path.basename(word).startswith("wine") for word in emulator)


def is_qemu(emulator):
    return any(os.path.basename(word).startswith("qemu-") for word in emulator)


def wine_skip(case):
    """Why a case cannot pass under Wine whatever the program does, or None."""
    # Wine hands the command line to the program through its code pages: the
    # bytes of the Unix locale become UTF-16 and then the ANSI code page, and
    # a byte above 0x7F that has no place in both arrives as "?".
    for arg in case.args:
        data = arg.encode("latin-1") if isinstance(arg, str) else arg
        if any(byte > 0x7F for byte in data):
            return "an operand holds bytes above 0x7F, which Wine's code pages change"
    return None


def program_view(path, emulator):
    """`path` as the program itself reports it: under Wine, a path on drive
    Z:, which Wine maps to the root folder (two bytes longer)."""
    if is_wine(emulator):
        return "Z:" + path.replace("/", "\\")
    return path


class Runner:
    def __init__(self, program, convention, emulator, work, code_page=None):
        self.program = os.path.abspath(program)
        self.convention = convention
        self.emulator = emulator
        self.work = work
        self.code_page = code_page
        self.installed = {}

    def install(self, name):
        """The program under the relative path `name` (folders allowed); a
        callable name gets the folder as the program will see it."""
        bin_dir = os.path.join(self.work, "bin")
        if isinstance(name, Symlink):
            if name not in self.installed:
                target = self.install(name.target)
                path = os.path.join(bin_dir, "links", name.name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                os.symlink(target, path)
                self.installed[name] = path
            return self.installed[name]
        if callable(name):
            name = name(program_view(bin_dir, self.emulator))
        if name not in self.installed:
            path = os.path.join(bin_dir, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            try:
                os.link(self.program, path)
            except OSError:
                shutil.copy2(self.program, path)
            self.installed[name] = path
        return self.installed[name]

    def argument(self, arg):
        if self.code_page:
            return code_pages.command_argument(arg, self.code_page)
        return arg.encode("latin-1") if isinstance(arg, str) else arg

    def command(self, case):
        program = self.install(case.program)
        emulator = self.emulator
        if case.argv0 is not None and is_qemu(emulator):
            emulator = emulator + ["-0", case.argv0]  # qemu's own way to set it
        return emulator + [program] + [self.argument(a) for a in case.args]

    def skip_reason(self, case):
        wine = is_wine(self.emulator)
        if wine and (case.argv0 is not None or isinstance(case.program, Symlink)):
            return "Wine names the program itself"
        if case.skip:
            reason = case.skip(self)
            if reason:
                return reason
        if self.code_page:
            return code_pages.untypable(case.args, self.code_page)
        return wine_skip(case) if is_wine(self.emulator) else None

    def start_emulator(self):
        """Runs the program once with no pipe of the runner's attached and
        returns what it wrote.  Wine's first start creates its prefix, and a
        start without a running wineserver leaves one behind, with the
        standard streams it was given, for a few seconds after the last
        program ends; started here, it holds none of the pipes through which
        the cases are read, so no case waits for it to end."""
        out_path = os.path.join(self.work, "start.out")
        with open(out_path, "wb") as out:
            subprocess.run(self.emulator + [self.install("sys.exe"), "sys", "ver"], cwd=self.work,
                           stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                           timeout=300)
        with open(out_path, "rb") as f:
            return f.read()

    def case_dir(self, case):
        folder = tempfile.mkdtemp(dir=self.work, prefix="case-")
        for name, data in case.files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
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
        command = self.command(case)
        executable = None
        if case.argv0 is not None and not is_qemu(self.emulator):
            executable, command[0] = command[0], case.argv0
        with open(out_path, "wb") as out:
            done = subprocess.run(command, executable=executable, cwd=folder,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                                  preexec_fn=(lambda: os.close(0)) if case.stdin_closed else None,
                                  timeout=60)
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
            problems += differences(got, expected_bytes(case.want, case.files, self.convention))
        return problems


# The longest a case may take, whatever its own limits: a case that hangs
# (a helper thread of the case blocked for good, say) is one failed case.
CASE_SECONDS = 300


def child_processes():
    """The process ids whose parent is this runner."""
    me = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[1] == me:
            found.append(int(entry))
    return found


def run_case(runner, case):
    outcome = []

    def run():
        try:
            outcome.append(runner.run(case))
        except subprocess.TimeoutExpired as e:
            # A program that hangs is one failed case, not the end of the run.
            outcome.append([f"still running after {e.timeout} s"])
        except Exception:  # a fault of the case's own set-up: one failed case too
            outcome.append([f"the case failed to run:\n{traceback.format_exc()}"])

    # A daemon thread: one that never returns keeps neither the run nor the
    # runner's exit waiting.
    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    worker.join(CASE_SECONDS)
    if outcome:
        return outcome[0]
    for pid in child_processes():
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return [f"the case was still running after {CASE_SECONDS} s; its processes were killed"]


# Wine on a busy machine now and then fails to start a process (it ends
# with status 1 and says nothing), which no program could help; under Wine
# a failed case runs again, and each retry is printed.  qemu runs the
# program in its own process and starts nothing else: no second chance.
EMULATOR_ATTEMPTS = 3


def run_once_or_more(runner, case, label):
    attempts = EMULATOR_ATTEMPTS if is_wine(runner.emulator) else 1
    for attempt in range(1, attempts + 1):
        problems = run_case(runner, case)
        if not problems or attempt == attempts:
            return problems
        print(f"retry {label} (attempt {attempt} failed: {problems[0].splitlines()[0]})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--convention", choices=["native", "windows"], required=True)
    parser.add_argument("--group", action="append",
                        choices=sorted(GROUPS) + sorted(codepage_cases.GROUPS))
    parser.add_argument("--start-emulator-only", action="store_true",
                        help="start the emulator once, check the version line and run no case")
    parser.add_argument("--code-page", type=int, choices=sorted(code_pages.LOCALES),
                        help="under Wine: run in the locale of this ANSI code page")
    parser.add_argument("--start-with-output", metavar="PROGRAM",
                        help="under Wine: tests/e2e/start_with_output.c, built for Windows")
    args = parser.parse_args()
    if args.start_with_output:  # the cases run it from their own folders
        wine_handles.START_WITH_OUTPUT = os.path.abspath(args.start_with_output)
    emulator = shlex.split(os.environ.get("HTMLPIECES_EMULATOR", ""))
    groups = args.group or sorted(GROUPS)
    made = dict(GROUPS)
    if args.code_page:
        problem = (code_pages.enter_locale(args.code_page) if is_wine(emulator)
                   else "--code-page: only under Wine (HTMLPIECES_EMULATOR)")
        if problem:
            print(problem)
            return 1
        made.update(codepage_cases.groups(args.code_page))
    unmade = [g for g in groups if g not in made]
    if unmade:
        print(f"--group {' '.join(unmade)}: these groups need --code-page")
        return 1
    failed = passed = skipped = 0
    with tempfile.TemporaryDirectory(prefix="htmlpieces-e2e-") as work:
        runner = Runner(args.program, args.convention, emulator, os.path.realpath(work),
                        args.code_page)
        if args.start_emulator_only and not emulator:
            print("--start-emulator-only: HTMLPIECES_EMULATOR is not set")
            return 1
        if emulator:
            started = runner.start_emulator()
            if args.start_emulator_only:
                want = expected_bytes([b"Ver 1.00,00,00,00\n"], {}, args.convention)
                print(f"{' '.join(emulator)} sys.exe sys ver: {started!r}, want {want!r}")
                return 0 if started == want else 1
        for group in groups:
            for case in made[group]():
                reason = runner.skip_reason(case)
                if reason:
                    skipped += 1
                    print(f"skip {group}/{case.name}: {reason}")
                    continue
                problems = run_once_or_more(runner, case, f"{group}/{case.name}")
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

"""Hostile sinks and inputs: whatever happens, nothing on standard error and
exit status 0."""

import os
import subprocess
import time

from case_types import Case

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
    if elapsed > 1.0:
        problems.append(f"took {elapsed:.2f} s to end after its reader left")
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
    ]



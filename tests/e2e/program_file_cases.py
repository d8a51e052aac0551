# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""How the program finds its own file: the path it was started by, resolved
in the process, or the system's record of it where that path may name
another file (a "#!" script, a descriptor, a file renamed since the start),
or the first argument where the system keeps no record (no /proc)."""

import ctypes
import os
import struct
import subprocess

import cases as c
from case_types import Case, boundary_path, differences, expected_bytes
from hostile import status_problems


def natively(runner):
    if runner.emulator:
        return "the system starts the program itself here, with no emulator before it"
    return None


def has_interpreter(path):
    """True when the ELF program at `path` names a program interpreter (is
    linked dynamically): inside a bare root folder it would not start."""
    with open(path, "rb") as f:
        head = f.read(64)
        wide, order = head[4] == 2, "<" if head[5] == 1 else ">"
        if wide:
            phoff, = struct.unpack_from(order + "Q", head, 32)
            phentsize, phnum = struct.unpack_from(order + "HH", head, 54)
        else:
            phoff, = struct.unpack_from(order + "I", head, 28)
            phentsize, phnum = struct.unpack_from(order + "HH", head, 42)
        f.seek(phoff)
        table = f.read(phentsize * phnum)
    return any(struct.unpack_from(order + "I", table, i * phentsize)[0] == 3  # PT_INTERP
               for i in range(phnum))


def as_root(runner):
    if runner.emulator:
        return natively(runner)
    if os.geteuid() != 0:
        return "a folder without /proc is made with chroot, which needs root"
    if has_interpreter(runner.program):
        return "the program is linked dynamically, and a bare root folder has no libraries"
    return None


def judged(done, want, convention):
    problems = status_problems(done.returncode, done.stderr)
    return problems + differences(done.stdout, expected_bytes(want, {}, convention))


def run_in(folder, words, **options):
    return subprocess.run(words, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=20, **options)


# ------------------------------------------------------ started by a script

def script_started(script, line, words, want, found_in_path=False):
    """Writes the script `script` in the case's folder, whose "#!" line names
    the program by its full path with `line` after it (nothing when empty),
    and runs it with `words` after it, as "./SCRIPT" or found in PATH: the
    system passes the script's path among the arguments, wherever the words
    put it, and it is the program's own name that the guard must judge."""
    def special(command, folder, convention):
        path = os.path.join(folder, script)
        with open(path, "w") as f:
            f.write(f"#!{command[0]} {line}".rstrip() + "\n")
        os.chmod(path, 0o755)
        if found_in_path:
            env = dict(os.environ, PATH=folder)
            return judged(run_in("/", [script] + words, env=env), want, convention)
        return judged(run_in(folder, [f"./{script}"] + words), want, convention)
    return special


def script_cases():
    e, n = c.SYSTEM_ERROR, c.NO_COMMAND
    # name, program, script, "#!" words, words after the script, want
    rows = [
        # The system starts "tool ./sys.exe sys ver": the script's path first.
        ("sys.exe run by tool, nothing after its name", "tool", "sys.exe", "", ["sys", "ver"],
         [e]),
        # "tool sys ./sys.exe ver": the script's path neither first nor last.
        ("sys.exe run by tool, a word after the script", "tool", "sys.exe", "sys", ["ver"], [e]),
        ("sys.exe run by tool, found in PATH", "tool", "sys.exe", "sys", ["ver"], [e], True),
        # "sys.exe ./go sys ver": the guard passes, and "./go" is no keyword.
        ("go run by sys.exe, nothing after its name", "sys.exe", "go", "", ["sys", "ver"], [n]),
        ("go run by sys.exe, found in PATH", "sys.exe", "go", "sys", ["ver"], [n], True),
    ]
    return [Case(f"started by a script: {name}", [], program=program,
                 special=script_started(script, line, words, want, *in_path), skip=natively)
            for name, program, script, line, words, want, *in_path in rows]


# ------------------------------------------------------- links on the way

def through_link_to_folder(command, folder, convention):
    """sys.exe is a link to the folder d: "sys.exe/tool" is d/tool, whose
    path has no accepted name.  d/d/tool exists too, so that a walk that
    took the link's target from the link itself (sys.exe/d/tool) would find
    a file, and a path with "sys.exe" in it."""
    for path in ("d/tool", "d/d/tool"):
        os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
        os.link(command[0], os.path.join(folder, path))
    os.symlink("d", os.path.join(folder, "sys.exe"))
    return judged(run_in(folder, ["./sys.exe/tool", "sys", "ver"]), [c.SYSTEM_ERROR], convention)


def link_cases():
    return [Case("started by a path: a link named sys.exe to a folder", [],
                 special=through_link_to_folder, skip=natively)]


# -------------------------------------------------- renamed after the start

libc = ctypes.CDLL(None, use_errno=True)
PTRACE_TRACEME, PTRACE_DETACH = 0, 17


def can_stop_at_start(runner):
    """None where a child may ask to be traced (some containers forbid it)."""
    if runner.emulator:
        return natively(runner)
    pid = os.fork()
    if pid == 0:
        os._exit(0 if libc.ptrace(PTRACE_TRACEME, 0, None, None) == 0 else 1)
    _, status = os.waitpid(pid, 0)
    return None if os.waitstatus_to_exitcode(status) == 0 else "ptrace is refused here"


def stop_at_start():
    """In the child: the system stops it when it has started the program,
    before the program's first instruction."""
    libc.ptrace(PTRACE_TRACEME, 0, None, None)


def renamed_at_start(start_name, change, want):
    """Starts the program as `start_name` in the case's folder, stopped
    before its first instruction; `change`(folder) renames what it must;
    then lets it run.  The path it was started by names no file any more, or
    another: the program's own file decides."""
    def special(command, folder, convention):
        start = os.path.join(folder, start_name)
        os.makedirs(os.path.dirname(start), exist_ok=True)
        os.link(command[0], start)
        proc = subprocess.Popen([start, "sys", "ver"], cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=stop_at_start)
        try:
            _, status = os.waitpid(proc.pid, os.WUNTRACED)
            if not os.WIFSTOPPED(status):
                return [f"the program did not stop at its start (status {status:#x})"]
            change(folder)
            libc.ptrace(PTRACE_DETACH, proc.pid, None, None)
            out, err = proc.communicate(timeout=20)
        finally:
            if proc.poll() is None:
                proc.kill()
        return judged(subprocess.CompletedProcess([], proc.returncode, out, err), want,
                      convention)
    return special


def rename(old, new):
    return lambda folder: os.rename(os.path.join(folder, old), os.path.join(folder, new))


def renamed_cases():
    e, v = c.SYSTEM_ERROR, c.VERSION
    rows = [
        ("sys.exe renamed to tool", "sys.exe", rename("sys.exe", "tool"), [e]),
        ("tool renamed to sys.exe", "tool", rename("tool", "sys.exe"), [v]),
        ("its folder sys.exe.d renamed to other.d", "sys.exe.d/tool",
         rename("sys.exe.d", "other.d"), [e]),
    ]
    return [Case(f"renamed after the start: {name}", [], special=renamed_at_start(start, change, want),
                 skip=can_stop_at_start)
            for name, start, change, want in rows]


# ----------------------------------------------------- a root without /proc

def open_folder(root, path):
    """A descriptor of the folder `path` of `root`, each folder on the way
    made where missing, one name at a time: a path longer than the system
    takes in one call (4,096 bytes) is made so too."""
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for name in filter(None, path.split("/")):
        try:
            os.mkdir(name, dir_fd=fd)
        except FileExistsError:
            pass
        inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = inner
    return fd


def make_root(folder, program, names, links=()):
    """A root folder for chroot with the program (static) under each of
    `names`, a symbolic link for each (path, target) of `links`, and no
    /proc: the system keeps no record the program can read."""
    root = os.path.join(folder, "root")
    os.makedirs(root, exist_ok=True)
    for path, target in [(name, None) for name in names] + list(links):
        fd = open_folder(root, os.path.dirname(path))
        try:
            if target is None:
                os.link(program, os.path.basename(path), dst_dir_fd=fd)
            else:
                os.symlink(target, os.path.basename(path), dir_fd=fd)
        finally:
            os.close(fd)
    return root


def in_root(root, program, argv0, fake_descriptor_link=None):
    """In the child: opens `program` (a path inside `root`), enters `root`
    and starts the program from its descriptor (execveat: the path it was
    started by is /dev/fd/N) with `argv0` as its first argument.  With
    `fake_descriptor_link`, root/dev/fd/N is first made a symbolic link to
    it: a walk of /dev/fd/N would end there, not at the program."""
    def child():
        fd = os.open(os.path.join(root, program.lstrip("/")), os.O_RDONLY)
        if fake_descriptor_link:
            os.makedirs(os.path.join(root, "dev", "fd"), exist_ok=True)
            os.symlink(fake_descriptor_link, os.path.join(root, "dev", "fd", str(fd)))
        os.chroot(root)
        os.chdir("/")
        os.execve(fd, [argv0, "sys", "ver"], {})
    return child


def from_descriptor(names, program, argv0, want, fake_descriptor_link=None):
    """Starts `program` from a descriptor inside a root without /proc."""
    def special(command, folder, convention):
        root = make_root(folder, command[0], names)
        done = run_in(folder, ["/bin/true"],
                      preexec_fn=in_root(root, program, argv0, fake_descriptor_link))
        return judged(done, want, convention)
    return special


def by_path(names, path, argv0, want, links=(), cwd="/"):
    """Starts `path` inside a root without /proc from the folder `cwd`,
    `argv0` its first argument."""
    def special(command, folder, convention):
        root = make_root(folder, command[0], names, links)
        def child():
            os.chroot(root)
            os.chdir(cwd)
        done = run_in(folder, [argv0, "sys", "ver"], executable=path, preexec_fn=child)
        return judged(done, want, convention)
    return special


def by_script(names, script, interpreter, want):
    """A "#!" script `script` inside a root without /proc, whose line names
    `interpreter` with "page-ref" after it, run as ./SCRIPT from the root."""
    def special(command, folder, convention):
        root = make_root(folder, command[0], names)
        with open(os.path.join(root, script), "w") as f:
            f.write(f"#!{interpreter} page-ref\n")
        os.chmod(os.path.join(root, script), 0o755)
        def child():
            os.chroot(root)
            os.chdir("/")
        done = run_in(folder, [f"./{script}"], preexec_fn=child)
        return judged(done, want, convention)
    return special


def typed_boundary(end):
    """A first argument whose accepted name ends at byte `end`."""
    return "/" + boundary_path("sys.exe", end, after="")("")


def no_proc_cases():
    e, v = c.SYSTEM_ERROR, c.VERSION
    rows = [
        # The path it was started by is resolved without /proc: the first
        # argument does not decide.
        ("started by its path, first argument tool", by_path(["sys.exe"], "/sys.exe", "tool", [v])),
        ("tool started by its path, first argument sys.exe",
         by_path(["tool"], "/tool", "/sys.exe", [e])),
        # A "#!" start: the first argument is the path in the "#!" line.
        ("a script go run by /sys.exe", by_script(["sys.exe"], "go", "/sys.exe",
                                                  [c.redirect("./go")])),
        ("a script sys.exe run by /tool", by_script(["tool"], "sys.exe", "/tool", [e])),
        # Started from a descriptor, the first argument decides, cut to 254
        # bytes as the system's record would be.
        ("from a descriptor, first argument names it at byte 254",
         from_descriptor(["x"], "/x", typed_boundary(254), [v])),
        ("from a descriptor, first argument names it at byte 255",
         from_descriptor(["x"], "/x", typed_boundary(255), [e])),
        ("from a descriptor, first argument tool", from_descriptor(["sys.exe"], "/sys.exe",
                                                                   "tool", [e])),
        # /dev/fd/N is never walked: here it leads to another file.
        ("from a descriptor, /dev/fd/N a link to sys.exe",
         from_descriptor(["tool", "sys.exe"], "/tool", "tool", [e], "/sys.exe")),
    ]
    return [Case(f"no /proc: {name}", [], special=special, skip=as_root) for name, special in rows]


# -------------------------------------------- the walk alone, without /proc
#
# Without /proc the walk alone finds the program's path; where it fails, the
# first argument decides.  In every row the first argument gives the other
# answer than the path it must find, so a walk that fails, or finds another
# file, shows; past the longest path, the first argument must decide though
# the path holds an accepted name.

FIRST_WALK = 512  # bytes of the buffer the walk starts in
LONGEST = 4095    # the longest path the system records as the running file


def padded(head, size, tail=""):
    """A path of `size` bytes: `head`, folders named "pp...", then `tail`."""
    fill = size - len(head) - len(tail)
    assert fill == 0 or fill > 1, "a folder needs a name after its slash"
    parts = []
    while fill > 0:
        take = min(fill, 201)  # a slash and at most 200 letters a folder
        if fill - take == 1:
            take -= 1
        parts.append("/" + "p" * (take - 1))
        fill -= take
    return head + "".join(parts) + tail


def dotted(head, size, tail):
    """A path of `size` bytes: `head`, "./" names (one "/" more where the
    size is odd), then `tail`."""
    fill = size - len(head) - len(tail)
    return head + "./" * (fill // 2) + "/" * (fill % 2) + tail


def walked(name, want, path, names, links=(), cwd="/", argv0=None):
    """A case that starts `path` from `cwd` in a root without /proc with the
    program under `names` and the (path, target) `links`; the first argument
    is `argv0`, or the path started."""
    return Case(f"no /proc: {name}", [], skip=as_root,
                special=by_path(names, path, argv0 or path, want, links, cwd))


def started_here(name, want, cwd, program):
    """The program as `program` in the folder `cwd`, started as ./PROGRAM."""
    return walked(name, want, f"./{program}", [f"{cwd}/{program}"], cwd=cwd)


def walk_cases():
    e, v = [c.SYSTEM_ERROR], [c.VERSION]
    chain = [(f"l{i}", f"/l{i + 1}") for i in range(1, 40)] + [("l40", "/sys.exe.d/tool")]
    through = padded("/links.d", LONGEST, "/tool")  # 4,095 bytes, links.d a link
    longest = padded("/sys.exe.d", LONGEST, "/tool")
    cases = [
        # An absolute target starts again at the root, a relative one in the
        # link's folder; the file the link points to decides.
        walked("/links/sys.exe, a link to /real/tool", e, "/links/sys.exe", ["real/tool"],
               [("links/sys.exe", "/real/tool")]),
        walked("/links/tool, a link to /real/sys.exe", v, "/links/tool", ["real/sys.exe"],
               [("links/tool", "/real/sys.exe")]),
        walked("/links/sys.exe.d/tool, /links/sys.exe.d a link to /real", e,
               "/links/sys.exe.d/tool", ["real/tool"], [("links/sys.exe.d", "/real")]),
        walked("/links/sys.exe, a link to ../real/tool", e, "/links/sys.exe", ["real/tool"],
               [("links/sys.exe", "../real/tool")]),
        walked("/links/tool, a link to sys.exe.d/tool", v, "/links/tool", ["links/sys.exe.d/tool"],
               [("links/tool", "sys.exe.d/tool")]),
        # The system follows 40 links in one path; at a 41st it refuses the start.
        walked("/l1, the first of 40 links to /sys.exe.d/tool", v, "/l1", ["sys.exe.d/tool"], chain),
        # A working folder longer than the first buffer: the walk starts again
        # in a longer one.  The guard looks at the first 254 bytes only.
        started_here("./tool in a 600-byte folder /sys.exe.d/...", v, padded("/sys.exe.d", 600),
                     "tool"),
        started_here("./sys.exe in a 600-byte folder /other.d/...", e, padded("/other.d", 600),
                     "sys.exe"),
        # The longest path the system records, and one byte more: then the
        # record could not name the file either, and the first argument decides.
        started_here("./tool, its path 4,095 bytes", v, padded("/sys.exe.d", LONGEST - 5), "tool"),
        started_here("./tool, its path 4,096 bytes", e, padded("/sys.exe.d", LONGEST - 4), "tool"),
        walked("a path of 4,095 bytes, first argument tool", v, longest, [longest], argv0="tool"),
        walked("a path of 4,095 bytes through a link that keeps its length, first argument tool",
               v, through, ["/sys.exe" + through[len("/links.d"):]], [("links.d", "sys.exe")],
               argv0="tool"),
    ]
    # Targets that fill what the first buffer leaves after "/l" and its
    # terminator, one byte less and one more: the walk starts again in a
    # longer buffer, and never follows a target cut short.  The target
    # starts with "./" names, which the walk takes out without asking the
    # system: else the first name after the link would leave no room for the
    # next readlink, and that alone would send the walk to the longer buffer.
    room = FIRST_WALK - len("/l") - 1
    for size in (room - 1, room, room + 1):
        for kind, head in (("absolute", "/"), ("relative", "")):
            target = dotted(head, size, "sys.exe.d/tool")
            cases.append(walked(f"/l, a link to a {size}-byte {kind} target", v, "/l",
                                ["sys.exe.d/tool"], [("l", target)]))
    return cases


def program_file_cases():
    return script_cases() + link_cases() + renamed_cases() + no_proc_cases() + walk_cases()

# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Small file systems of each kind the program must leave whole or as they
were, mounted for one case in its folder (as root): tmpfs, ext2 (which
reserves nothing), ext4, btrfs (which copies on writing) and XFS (whose
copies made with cp --reflink share blocks), full or with a given room
left."""

import contextlib
import functools
import os
import shutil
import subprocess
import tempfile
import time

# The least each kind can be made with: btrfs's own layout (data and
# metadata apart, as any btrfs of a real disk has it) needs 114 MiB, XFS
# 300 MiB.  The images are sparse: only what a case writes takes room.
SMALLEST = {"tmpfs": 128 << 10, "ext2": 128 << 10, "ext4": 128 << 10,
            "btrfs": 256 << 20, "xfs": 300 << 20}
TOOLS = {"ext2": ("mkfs.ext2", "e2fsprogs"), "ext4": ("mkfs.ext4", "e2fsprogs"),
         "btrfs": ("mkfs.btrfs", "btrfs-progs"), "xfs": ("mkfs.xfs", "xfsprogs"),
         "bindfs": ("bindfs", "bindfs")}
# RAM disks that report no size: statfs shows 0 blocks and 0 free, though
# memory has room.
NO_SIZE = {"tmpfs size=0": ["-t", "tmpfs", "-o", "size=0"], "ramfs": ["-t", "ramfs"]}
# Layers over a btrfs subvolume whose quota group holds it to a limit
# (podman's layout on a btrfs with quotas): the subvolume itself, overlayfs
# with it as the upper layer, and bindfs (FUSE) over it.
LAYERS = ("btrfs quota", "overlayfs over btrfs quota", "bindfs over btrfs quota")


def make_command(kind, image):
    if kind in ("ext2", "ext4"):
        # 1 KiB blocks and no journal: a 128 KiB disk with room for files.
        return [f"mkfs.{kind}", "-q", "-F", "-m", "0", "-b", "1024", "-N", "16",
                "-O", "^has_journal", image]
    return [f"mkfs.{kind}", "-q", "-f", image]


def mount_small(folder, kind, size=None):
    """Mounts a file system of `kind` at `folder`, `size` bytes or the least
    the kind can be; None, or the reason it cannot be done."""
    os.makedirs(folder, exist_ok=True)
    if kind in NO_SIZE:
        done = subprocess.run(["mount"] + NO_SIZE[kind] + ["none", folder], capture_output=True)
        if done.returncode != 0:
            return f"mount {kind}: {done.stderr.decode(errors='replace').strip()}"
        return None
    size = size or SMALLEST[kind]
    if kind == "tmpfs":
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                              capture_output=True)
    else:
        image = folder + ".img"
        with open(image, "wb") as f:
            f.truncate(size)
        made = subprocess.run(make_command(kind, image), capture_output=True)
        if made.returncode != 0:
            return f"mkfs.{kind}: {made.stderr.decode(errors='replace').strip()}"
        done = subprocess.run(["mount", "-o", "loop", image, folder], capture_output=True)
    if done.returncode != 0:
        return f"mount {kind}: {done.stderr.decode(errors='replace').strip()}"
    return None


def unmount(folder):
    """Unmounts `folder`; a program that has just ended may still hold it
    for a moment (a Wine process on its way out): tried again for a few
    seconds, then detached, so that the folder can go."""
    for _ in range(50):
        if subprocess.run(["umount", folder], capture_output=True).returncode == 0:
            break
        if not os.path.ismount(folder):
            break
        time.sleep(0.1)
    else:
        subprocess.run(["umount", "-l", folder], capture_output=True)
    with contextlib.suppress(FileNotFoundError):
        os.unlink(folder + ".img")


@functools.cache
def cannot_mount(kind):
    """Why a small file system (or layer) of `kind` cannot be mounted here,
    or None."""
    if shutil.which("mount") is None:
        return "no mount command"
    for tool in [kind] + (["btrfs", "bindfs"] if kind.startswith("bindfs") else
                          ["btrfs"] if kind in LAYERS else []):
        if tool in TOOLS and shutil.which(TOOLS[tool][0]) is None:
            return f"no {TOOLS[tool][0]} ({TOOLS[tool][1]})"
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "fs")
        if kind in LAYERS:
            problems = on_layer(scratch, kind, lambda small: [], 1 << 20)
            reason = problems[0] if problems else None
        else:
            reason = mount_small(folder, kind)
            if reason is None:
                unmount(folder)
        return reason and f"a small {kind} cannot be mounted here ({reason})"


def free_room(folder):
    """The bytes free to anyone but root on the file system at `folder`."""
    os.sync()
    info = os.statvfs(folder)
    return info.f_bavail * info.f_frsize


def take_the_rest(path):
    """Appends to the file at `path` until its file system is full: reserved
    in one call where the file system can, then written to the last block."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    try:
        with contextlib.suppress(OSError):
            os.posix_fallocate(fd, os.fstat(fd).st_size,
                               max(0, free_room(os.path.dirname(path)) - (1 << 20)))
        for size in (1 << 16, 1 << 10, 1):
            with contextlib.suppress(OSError):
                while True:
                    os.write(fd, b"\0" * size)
        os.fsync(fd)
        # A write is refused while the room it might need for its file's
        # map is not free (ext4 counts the worst case for data not yet on
        # the disk); a reservation takes what is left, block by block.
        block = os.statvfs(path).f_frsize
        with contextlib.suppress(OSError):
            while free_room(os.path.dirname(path)) > 0:
                os.posix_fallocate(fd, os.fstat(fd).st_size, block)
        os.fsync(fd)
    finally:
        os.close(fd)


def fill(folder, leave=0):
    """Takes the free room of the file system at `folder` but `leave` bytes
    (to within a block), with a file of its own.  A file system may free
    blocks once the filler is closed (ext4 gives back what it set aside for
    the file's next writes): it is filled again until none are left.  The
    room left is that of a file of `leave` bytes written first and removed at
    the end: a cut would free nothing on btrfs, which frees an extent only
    when no byte of it is left."""
    spare = os.path.join(folder, "spare")
    if leave:
        with open(spare, "wb") as f:
            f.write(b"s" * leave)
    for _ in range(10):
        take_the_rest(os.path.join(folder, "filler"))
        os.sync()
        if free_room(folder) == 0:
            break
    if leave:
        os.unlink(spare)
    os.sync()


def on_small(folder, kind, work, size=None):
    """The problems `work(small)` finds with a small file system of `kind`
    mounted at `small`, in `folder`, for the time of the work."""
    small = os.path.join(folder, "small")
    reason = mount_small(small, kind, size)
    if reason:
        return [reason]
    try:
        return work(small)
    finally:
        unmount(small)


def run_quietly(command):
    """None, or what `command` said when it failed."""
    done = subprocess.run(command, capture_output=True)
    if done.returncode == 0:
        return None
    return f"{command[0]} {command[1]}: {done.stderr.decode(errors='replace').strip()}"


def quota_used(subvolume):
    """The bytes the quota group of `subvolume` counts as its own."""
    os.sync()
    subprocess.run(["btrfs", "quota", "rescan", "-w", subvolume], capture_output=True)
    shown = subprocess.run(["btrfs", "qgroup", "show", "--raw", "-f", subvolume],
                           capture_output=True, text=True).stdout.split("\n")
    return int(shown[-2].split()[1])


def limit_quota(subvolume, room):
    """Holds the subvolume to what it uses now and `room` bytes more."""
    return run_quietly(["btrfs", "qgroup", "limit", str(quota_used(subvolume) + room),
                        subvolume])


def on_layer(folder, layer, work, room=None, set_up=None):
    """The problems `work(small)` finds with `small` one of LAYERS over a
    btrfs subvolume in `folder`: `set_up(small)` lays out its files first,
    then the subvolume is held to what it uses and `room` bytes more (no
    limit where `room` is None)."""
    base = os.path.join(folder, "base")
    reason = mount_small(base, "btrfs")
    if reason:
        return [reason]
    mounted = []
    try:
        sub = os.path.join(base, "sub")
        reason = (run_quietly(["btrfs", "quota", "enable", base])
                  or run_quietly(["btrfs", "subvolume", "create", sub]))
        if reason:
            return [reason]
        small = sub
        if layer != "btrfs quota":
            small = os.path.join(folder, "small")
            for name in ("lower", "small", "sub/upper", "sub/work"):
                os.makedirs(os.path.join(folder if name in ("lower", "small") else base, name),
                            exist_ok=True)
            if layer.startswith("overlayfs"):
                command = ["mount", "-t", "overlay", "overlay", "-o",
                           f"lowerdir={folder}/lower,upperdir={sub}/upper,workdir={sub}/work",
                           small]
            else:
                command = ["bindfs", f"{sub}/upper", small]
            reason = run_quietly(command)
            if reason:
                return [reason]
            mounted.append(small)
        if set_up:
            set_up(small)
        if room is not None:
            reason = limit_quota(sub, room)
            if reason:
                return [reason]
        return work(small)
    finally:
        for path in mounted:
            unmount(path)
        unmount(base)

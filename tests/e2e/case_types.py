# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""What an end-to-end case is made of."""

import dataclasses
import os
import typing


@dataclasses.dataclass(frozen=True)
class File:
    """Stands in the expected output for a fixture's bytes as the program
    must copy them."""
    name: str


@dataclasses.dataclass(frozen=True)
class Symlink:
    """A program path that is a symbolic link, `name` (under the runner's
    folder of links), to the program installed under `target`."""
    name: str
    target: str


@dataclasses.dataclass
class Case:
    name: str
    args: list
    want: typing.Any = None
    files: dict = dataclasses.field(default_factory=dict)
    program: typing.Any = "sys.exe"  # a path under the runner's bin folder, a
                                     # Symlink, or program(bin_dir) that makes one
    argv0: typing.Any = None     # the first argument, when not the program's path
    stdin_closed: bool = False   # start with no standard input at all
    prepare: typing.Any = None   # prepare(folder): more set-up in the case folder
    special: typing.Any = None   # special(command, folder, convention) -> problems
    skip: typing.Any = None      # skip(runner) -> reason or None


class Stream:
    """An output too large to hold: checks its size, head and tail."""

    def __init__(self, size, head, tail):
        self.size, self.head, self.tail = size, head, tail

    def check(self, path, convention):
        size, head, tail = self.size(convention), self.head(convention), self.tail(convention)
        got = os.path.getsize(path)
        problems = [] if got == size else [f"output has {got} bytes, want {size}"]
        with open(path, "rb") as f:
            if f.read(len(head)) != head:
                problems.append("output does not start as it should")
            f.seek(max(0, got - len(tail)))
            if f.read() != tail:
                problems.append("output does not end as it should")
        return problems


def b(text):
    return text.encode("latin-1") if isinstance(text, str) else text


def boundary_path(name, end, lead="", fill="p", width=1, after="/" + "q" * 60 + "/tool"):
    """A program path, made for the runner's folder, whose accepted `name`
    ends at byte `end` of the full path, with `after` after it (more of the
    path, or nothing: then `name` is the program's file name); `lead` takes
    the place of the first bytes of the first folder name.  Folder names are
    made of `fill`, a character that takes `width` bytes in the path as the
    program sees it."""
    def fit(bin_dir):
        filler = end - len(name) - len(bin_dir) - 1
        parts = []
        while filler > 0:
            # At most 80 characters a folder: 240 bytes in UTF-8 at most, within
            # the 255 of a Linux file name.
            take = min(filler, 81)
            if filler - take == 1:  # a folder needs a name and its slash
                take -= 1
            size = take - 1
            parts.append(fill * (size // width) + "p" * (size % width) + "/")
            filler -= take
        path = "".join(parts) + name + after
        return lead + path[len(lead):]
    return fit


def write_sparse(path, zeros, tail):
    """A file of `zeros` zero bytes that take no room on disk, then `tail`."""
    with open(path, "wb") as f:
        f.truncate(zeros)
        f.seek(zeros)
        f.write(tail)


def fixture_bytes(data, convention):
    if convention == "windows":
        end = data.find(b"\x1a")
        if end >= 0:
            data = data[:end]
        data = data.replace(b"\r", b"")
    return data


def differences(got, want, what="output"):
    """[] when `got` is `want`; else one problem that shows where the bytes
    first differ."""
    if got == want:
        return []
    at = next((i for i, (x, y) in enumerate(zip(got, want)) if x != y), min(len(got), len(want)))
    show = lambda data: repr(data[max(0, at - 40):at + 40])
    return [f"{what} differs at byte {at} (got {len(got)} bytes, want {len(want)})\n"
            f"      got:  {show(got)}\n      want: {show(want)}"]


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

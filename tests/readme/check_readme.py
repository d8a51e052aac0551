#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Checks that every example in the READMEs and the guides is still the
program's real output, and that every link between them leads somewhere.

An example is a fenced block opened by ```console: its first line is "$ "
and a shell-quoted command line that starts with sys.exe; the rest of the
block, each line ended by LF, is the exact expected output. The command line
may end in a comment, in any language, where the shell starts one (a "#"
outside quotes that begins a word); the comment "# no line end", or in a
Japanese text "# 改行なし", expects the output without its final LF.
A block opened by ```text file=NAME holds a fixture: its lines (each ended by
LF) are written to NAME in the folder the examples run in, for the examples
after it. A block opened by ```LANGUAGE from=PATH shows a file of the project
whole: its lines must be that file's, byte for byte. A link or picture of
the Markdown, [text](PATH) or [text](PATH#ANCHOR), must name a file of the
project, and the anchor a heading of that file (as GitHub makes anchors);
addresses with a scheme (https:, mailto:) are not followed.

A block opened by ```console session is a shell session, for what a script
does around the program: each line that starts with "$ " is a command, each
"> " line right after it continues that command, and every other line is
output. The commands run in order, as one bash script (with -e) in the
examples' folder, with that folder first on PATH (so sys.exe is the program)
and LC_ALL=C.UTF-8; the output lines, each ended by LF, are its exact
standard output.

A manual page (a file whose name ends in .1) is checked the same way: each
.EX/.EE block of its EXAMPLES section (例 in Japanese) is a session, once its
roff escapes are read (\\(aq a quote, \\(dq a double quote, \\e a
backslash, \\- a hyphen), an output line broken for width with a
trailing backslash is joined to the next, and a block whose command ends in
"  # no line end" expects its output without the final LF.

    check_readme.py PROGRAM [--readme README.md --readme doc/commands.md ...]

Without --readme it checks both READMEs, both NEWS files, every guide,
doc/*.md and doc/ja/*.md, and both manual pages. A README must hold an
example; the others may hold none.

PROGRAM is run as a hard link (or a copy) named sys.exe in a temporary folder
of each README's own, which is also the working folder of every example. The
output is compared byte for byte; standard error must be empty and the exit
status 0. Exits 1 on any mismatch, 2 on a README it cannot read.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

# The comments that mark an output without its final LF, one for each
# language of the docs.
NO_LINE_END = {"no line end", "改行なし"}
FIXTURE_FENCE = re.compile(r"```text file=(\S+)$")
SOURCE_FENCE = re.compile(r"```\w+ from=(\S+)$")
SESSION_FENCE = "```console session"
ROOT = Path(__file__).resolve().parents[2]
# [text](target) and ![text](target), not inside `code`.
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*$")
SHELL_OPERATORS = {"|", "||", "&", "&&", ";", ">", ">>", "<", "2>", "2>&1"}


@dataclass
class Fixture:
    line: int
    name: str
    data: bytes


@dataclass
class Source:
    line: int
    path: str
    text: bytes


@dataclass
class Example:
    line: int
    command: str
    args: list
    expected: bytes


@dataclass
class Session:
    line: int
    command: str     # the first, for messages
    script: str
    expected: bytes


class ReadmeError(Exception):
    pass


def read_block(lines, start):
    """Returns the lines after the fence at start up to the closing fence, and
    the index of the closing fence."""
    body = []
    for i in range(start + 1, len(lines)):
        if lines[i] == "```":
            return body, i
        body.append(lines[i])
    raise ReadmeError(f"line {start + 1}: the block is never closed")


def split_comment(line):
    """The command line and its comment ("" when it has none), parted where
    the shell starts a comment: at a "#" outside quotes that begins a word."""
    quote, escaped, word_start = None, False, True
    for at, char in enumerate(line):
        blank = False
        if escaped:
            escaped = False
        elif char == "\\" and quote != "'":
            escaped = True
        elif quote:
            quote = None if char == quote else quote
        elif char in "'\"":
            quote = char
        elif char == "#" and word_start:
            return line[:at].rstrip(), line[at + 1:].strip()
        else:
            blank = char in " \t"
        word_start = blank
    return line, ""


def parse_example(line_no, body):
    if not body or not body[0].startswith("$ "):
        raise ReadmeError(f"line {line_no}: a console block must start with '$ ' and a command")
    command, comment = split_comment(body[0][2:])
    no_line_end = comment in NO_LINE_END
    try:
        args = shlex.split(command)
    except ValueError as error:
        raise ReadmeError(f"line {line_no}: cannot split {command!r}: {error}") from None
    if not args or args[0] != "sys.exe":
        raise ReadmeError(f"line {line_no}: the command must start with sys.exe: {command!r}")
    operators = SHELL_OPERATORS.intersection(args)
    if operators:
        raise ReadmeError(f"line {line_no}: only a plain command can be checked, "
                          f"found {' '.join(sorted(operators))} in {command!r}")
    output = body[1:]
    expected = "".join(text + "\n" for text in output)
    if no_line_end and expected:
        expected = expected[:-1]
    return Example(line_no, command, args, expected.encode("utf-8"))


def parse_session(line_no, body):
    if not body or not body[0].startswith("$ "):
        raise ReadmeError(f"line {line_no}: a session must start with '$ ' and a command")
    script, output, continues = [], [], False
    for text in body:
        if text.startswith("$ "):
            script.append(text[2:])
            continues = True
        elif continues and text.startswith("> "):
            script.append(text[2:])
        else:
            output.append(text)
            continues = False
    return Session(line_no, body[0][2:], "".join(line + "\n" for line in script),
                   "".join(line + "\n" for line in output).encode("utf-8"))


def parse_readme(text):
    """Returns the fixtures and examples of the README, in their order."""
    lines = text.split("\n")
    items = []
    i = 0
    while i < len(lines):
        fixture = FIXTURE_FENCE.match(lines[i])
        source = SOURCE_FENCE.match(lines[i])
        if lines[i] == "```console":
            body, end = read_block(lines, i)
            items.append(parse_example(i + 1, body))
            i = end
        elif lines[i] == SESSION_FENCE:
            body, end = read_block(lines, i)
            items.append(parse_session(i + 1, body))
            i = end
        elif fixture:
            body, end = read_block(lines, i)
            data = "".join(text + "\n" for text in body).encode("utf-8")
            items.append(Fixture(i + 1, fixture.group(1), data))
            i = end
        elif source:
            body, end = read_block(lines, i)
            text = "".join(text + "\n" for text in body).encode("utf-8")
            items.append(Source(i + 1, source.group(1), text))
            i = end
        elif lines[i].startswith("```"):
            _, i = read_block(lines, i)
        i += 1
    return items


MAN_ESCAPES = [("\\(aq", "'"), ("\\(dq", '"'), ("\\-", "-"), ("\\&", ""), ("\\e", "\\")]
MAN_EXAMPLES = {"EXAMPLES", "例"}


def parse_manual(text):
    """The sessions of a manual page's EXAMPLES, in their order."""
    items, inside, block, start = [], False, None, 0
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith(".SH "):
            inside = line[4:].strip().strip('"') in MAN_EXAMPLES
        elif inside and line == ".EX":
            block, start = [], number
        elif inside and line == ".EE" and block is not None:
            joined = []
            for text_line in block:
                if joined and joined[-1].endswith(" \\") and not joined[-1].startswith("$ "):
                    joined[-1] = joined[-1][:-1] + text_line
                else:
                    joined.append(text_line)
            session = parse_session(start, joined)
            # "  # no line end" after a command: its output has no final LF.
            if split_comment(session.command)[1] in NO_LINE_END and session.expected.endswith(b"\n"):
                session.expected = session.expected[:-1]
            items.append(session)
            block = None
        elif block is not None:
            for escape, plain in MAN_ESCAPES:
                line = line.replace(escape, plain)
            block.append(line)
    return items


def anchor_of(heading):
    """GitHub's anchor for a heading: lower case, punctuation dropped (letters of
    every script, digits, _ and - kept), blanks made hyphens."""
    text = re.sub(r"`|\*\*|\[([^\]]*)\]\([^)]*\)", r"\1", heading).lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    """Every heading anchor of a Markdown file, numbered as GitHub numbers
    repeated ones."""
    found, seen = set(), {}
    fenced = False
    for line in path.read_text(encoding="utf-8").split("\n"):
        if line.startswith("```"):
            fenced = not fenced
        heading = None if fenced else HEADING.match(line)
        if heading:
            anchor = anchor_of(heading.group(1))
            count = seen.get(anchor, 0)
            seen[anchor] = count + 1
            found.add(anchor if count == 0 else f"{anchor}-{count}")
    return found


def links(text):
    """(line number, target) of every link outside fenced blocks and code."""
    fenced = False
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if not fenced:
            for match in LINK.finditer(re.sub(r"`[^`]*`", "", line)):
                yield number, match.group(1)


def check_links(readme, text):
    """Returns a failure text for every link that leads nowhere."""
    failures = []
    for number, target in links(text):
        if re.match(r"[a-z][a-z0-9+.-]*:", target):
            continue
        name, _, anchor = target.partition("#")
        path = (readme.parent / name).resolve() if name else readme.resolve()
        if ROOT not in path.parents or not path.is_file():
            failures.append(f"{readme.name} line {number}: the link {target!r} names no file "
                            "of the project")
        elif anchor and path.suffix == ".md" and anchor not in anchors(path):
            failures.append(f"{readme.name} line {number}: the link {target!r} names no heading "
                            f"of {path.relative_to(ROOT)}")
    return failures


def first_difference(want, got):
    for index, (a, b) in enumerate(zip(want, got)):
        if a != b:
            return index
    return min(len(want), len(got))


def describe_mismatch(example, result):
    want, got = example.expected, result.stdout
    lines = [f"README line {example.line}: $ {example.command}"]
    if got != want:
        at = first_difference(want, got)
        line_of = want[:at].count(b"\n") + 1
        lines.append(f"  output differs at byte {at} (expected line {line_of}):")
        lines.append(f"    expected {want[max(0, at - 20):at + 40]!r}")
        lines.append(f"    actual   {got[max(0, at - 20):at + 40]!r}")
        lines.append(f"  expected {len(want)} bytes, got {len(got)}")
    if result.stderr:
        lines.append(f"  standard error is not empty: {result.stderr[:200]!r}")
    if result.returncode != 0:
        lines.append(f"  exit status {result.returncode}, expected 0")
    return "\n".join(lines)


def place_program(program, folder):
    target = folder / "sys.exe"
    try:
        os.link(program, target)
    except OSError:
        shutil.copy2(program, target)
    return target


def check_source(item):
    """Returns a failure text when the block is not the project's file."""
    path = (ROOT / item.path).resolve()
    if ROOT not in path.parents:
        raise ReadmeError(f"line {item.line}: {item.path!r} lies outside the project")
    actual = path.read_bytes()
    # A README shows the lines of a file with CR LF line ends (a batch file)
    # as it shows any other.
    if b"\r\n" in actual and b"\r" not in actual.replace(b"\r\n", b""):
        actual = actual.replace(b"\r\n", b"\n")
    if actual == item.text:
        return None
    at = first_difference(item.text, actual)
    line = item.text[:at].count(b"\n") + 1
    return (f"README line {item.line}: the block is no longer {item.path}: it differs at byte "
            f"{at} (line {line} of the block)")


def run_session(session, folder):
    env = dict(os.environ, LC_ALL="C.UTF-8",
               PATH=f"{folder}{os.pathsep}{os.environ.get('PATH', os.defpath)}")
    return subprocess.run(["bash", "--noprofile", "--norc", "-e", "-c", session.script],
                          cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=30, check=False)


def run_examples(program, items, folder):
    failures = []
    examples = 0
    for item in items:
        if isinstance(item, Fixture):
            path = (folder / item.name).resolve()
            if folder.resolve() not in path.parents:
                raise ReadmeError(f"line {item.line}: fixture {item.name!r} lies outside its folder")
            path.write_bytes(item.data)
            continue
        examples += 1
        if isinstance(item, Source):
            failure = check_source(item)
            if failure:
                failures.append(failure)
            continue
        if isinstance(item, Session):
            result = run_session(item, folder)
        else:
            result = subprocess.run([str(program), *item.args[1:]], cwd=folder,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                                    check=False)
        if result.stdout != item.expected or result.stderr or result.returncode != 0:
            failures.append(describe_mismatch(item, result))
    return examples, failures


def check_readme(program, readme):
    """Checks one README or guide; returns the exit status for it."""
    try:
        text = readme.read_text(encoding="utf-8")
        manual = readme.suffix == ".1"
        items = parse_manual(text) if manual else parse_readme(text)
        if manual and not items:
            raise ReadmeError("no example found in the manual page's EXAMPLES")
        if readme.name.startswith("README") and not any(isinstance(item, Example)
                                                        for item in items):
            raise ReadmeError("no ```console example found")
        with tempfile.TemporaryDirectory(prefix="htmlpieces-readme-") as temp:
            folder = Path(temp)
            placed = place_program(program.resolve(), folder)
            examples, failures = run_examples(placed, items, folder)
        if not manual:
            failures += check_links(readme, text)
    except (OSError, ReadmeError) as error:
        print(f"check_readme: {readme}: {error}", file=sys.stderr)
        return 2
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        print(f"check_readme: {len(failures)} failures in {readme} ({examples} examples)",
              file=sys.stderr)
        return 1
    print(f"check_readme: all {examples} examples in {readme} match, and its links lead "
          "somewhere")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", type=Path, help="the built program (any file name)")
    parser.add_argument("--readme", type=Path, action="append",
                        help="a README or guide to check (again for more; default: both "
                        "READMEs, both NEWS files and every guide)")
    options = parser.parse_args()
    if not options.program.is_file():
        print(f"check_readme: no program at {options.program}", file=sys.stderr)
        return 2
    readmes = options.readme or [ROOT / "README.md", ROOT / "README.ja.md",
                                 ROOT / "NEWS.md", ROOT / "NEWS.ja.md",
                                 *sorted((ROOT / "doc").glob("*.md")),
                                 *sorted((ROOT / "doc" / "ja").glob("*.md")),
                                 ROOT / "doc" / "sys.exe.1", ROOT / "doc" / "ja" / "sys.exe.1"]
    return max(check_readme(options.program, readme) for readme in readmes)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Checks the documents as a package installs them: FOLDER holds the READMEs,
NEWS and the guides in both languages with their pictures, each as it is in
the source tree, laid out as there; and every link of every Markdown file in
FOLDER leads to a file (through symbolic links too, but never out of ROOT)
and, in a Markdown file, to one of its headings.

    doc_links.py FOLDER [--root ROOT]     (ROOT: FOLDER, or the root it is
                                           installed in)
    doc_links.py --zip ZIP                (the Windows .zip, unpacked: its one
                                           folder holds the documents, LICENSE,
                                           bin/ and examples/windows/page.bat)

Prints each fault and exits 1 on any."""

import argparse
import re
import sys
import tempfile
import zipfile
from pathlib import Path

TREE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TREE / "tests" / "readme"))
from check_readme import anchors, links  # noqa: E402

SCHEME = re.compile(r"[a-z][a-z0-9+.-]*:")
DOCUMENTS = ["README.md", "README.ja.md", "NEWS*.md", "doc/*.md", "doc/ja/*.md", "doc/images/*.png"]
ZIP_FILES = ["LICENSE", "examples/windows/page.bat"]


def documents():
    """The documents of the source tree, as paths below it."""
    return sorted(str(path.relative_to(TREE)) for pattern in DOCUMENTS for path in TREE.glob(pattern))


def copy_faults(folder, names):
    """Each of `names` missing from `folder` or not as in the source tree."""
    found = []
    for name in names:
        path = folder / name
        if not path.is_file():
            found.append(f"{name} is missing")
        elif path.read_bytes() != (TREE / name).read_bytes():
            found.append(f"{name} is not the source tree's")
    return found


def link_faults(folder, root):
    """Each link of a Markdown file below `folder` that leads nowhere."""
    found = []
    root = root.resolve()
    for page in sorted(folder.rglob("*.md")):
        for number, target in links(page.read_text(encoding="utf-8")):
            if SCHEME.match(target):
                continue
            name, _, anchor = target.partition("#")
            path = (page.parent / name).resolve() if name else page.resolve()
            where = f"{page.relative_to(folder)} line {number}: {target!r}"
            if root not in path.parents or not path.is_file():
                found.append(f"{where} leads to no file")
            elif anchor and path.suffix == ".md" and anchor not in anchors(path):
                found.append(f"{where} leads to no heading")
    return found


def report(found, what):
    for fault in found:
        print(f"FAIL: {fault}")
    if not found:
        print(f"{what}: the documents as in the source tree, every link leads somewhere")
    return 1 if found else 0


def check_zip(zip_path):
    with tempfile.TemporaryDirectory(prefix="zip-") as temp, zipfile.ZipFile(zip_path) as archive:
        archive.extractall(temp)
        tops = list(Path(temp).iterdir())
        if len(tops) != 1 or not tops[0].is_dir():
            return report([f"the .zip holds {[p.name for p in tops]}, not one folder"], zip_path)
        top = tops[0]
        found = copy_faults(top, documents() + ZIP_FILES)
        found += [f"bin/{name} is missing" for name in ("sys.exe", "kestrolo.exe")
                  if not (top / "bin" / name).is_file()]
        return report(found + link_faults(top, top), zip_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=Path, nargs="?")
    parser.add_argument("--root", type=Path)
    parser.add_argument("--zip", type=Path)
    options = parser.parse_args()
    if options.zip:
        return check_zip(options.zip)
    if not options.folder:
        parser.error("FOLDER or --zip ZIP")
    folder = options.folder
    found = copy_faults(folder, documents()) + link_faults(folder, options.root or folder)
    return report(found, folder)


if __name__ == "__main__":
    sys.exit(main())

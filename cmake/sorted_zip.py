#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Makes a .zip of the files listed one a line in LIST (paths below FOLDER),
in that order, every entry's time EPOCH's (in UTC) and its mode the file's,
with no other field: no access or change time, no owner.

    sorted_zip.py ZIP FOLDER LIST EPOCH

cmake -E tar writes each file's access and change times beside the time it
is given, which would make two builds' .zip differ."""

import os
import stat
import sys
import time
import zipfile


def main():
    package, folder, listing, epoch = sys.argv[1:]
    stamp = time.gmtime(int(epoch))[:6]
    with open(listing, encoding="utf-8") as names, \
            zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name in names.read().splitlines():
            path = os.path.join(folder, name)
            entry = zipfile.ZipInfo(name, stamp)
            entry.create_system = 3  # Unix: the mode below is read
            entry.external_attr = (stat.S_IFREG | stat.S_IMODE(os.stat(path).st_mode)) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data:
                archive.writestr(entry, data.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())

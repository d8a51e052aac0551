#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Remakes the pictures of the example CGI pages in doc/images/: a release
# build, served by lighttpd, drawn by headless Chromium (the browser test of
# the CGI examples, told to keep its pictures there).  Needs lighttpd,
# chromium, Node.js 18 or later and a Japanese font; installs Debian's
# fonts-ipafont-gothic when fontconfig knows none.
#
#   bash tests/browser/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ -z "$(fc-list :lang=ja 2>/dev/null)" ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 fonts-ipafont-gothic
fi

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
(cd tests/browser && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
HTMLPIECES_PROGRAM=build/release/sys.exe HTMLPIECES_SCREENSHOTS=doc/images \
  node --test tests/browser/cgi_pages.test.mjs
ls -l doc/images/*.png

# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# What a user meets around the program: reuse lint (every file says its
# licence), both manual pages rendered by man-db at every width from 40 to
# 200 columns, each under a time limit, both pages in one format and order
# (mandoc -T lint clean), and the bash completion called as bash calls it.
# Needs no build.
set -euo pipefail
. .ci/lib/apt.sh

start=$(date +%s)
need=()
command -v reuse >/dev/null || need+=(reuse)
command -v man >/dev/null || need+=(man-db)
command -v mandoc >/dev/null || need+=(mandoc)
# groff-base holds nroff, preconv, tbl and the ja.tmac that man-db loads for
# a Japanese page.
[ -n "$(find /usr/share/groff -name ja.tmac 2>/dev/null)" ] && command -v preconv >/dev/null ||
  need+=(groff-base)
[ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"

echo "-- $(head -n 1 <<<"$(reuse --version)")"
reuse lint --quiet 2>/dev/null || reuse lint
echo "reuse lint: every file carries its copyright and licence"

echo "-- $(man --version), $(head -n 1 <<<"$(nroff --version)")"
python3 tests/man/render_widths.py
python3 tests/man/check_pages.py
bash tests/completion/completion_test.sh
echo "-- licence, manual pages and completion took $(( $(date +%s) - start )) s"

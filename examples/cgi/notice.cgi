#!/bin/sh
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# A notice that readers see for a few seconds before the page moves on to
# the settings form: the notice is the site's own text file, texts/notice.txt.
sys=${HTMLPIECES_SYS:-sys.exe}

printf 'Content-Type: text/html; charset=UTF-8\n\n'
exec "$sys" page-ref2 settings.cgi 5 texts/notice.txt

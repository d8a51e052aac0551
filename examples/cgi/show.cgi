#!/bin/sh
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Shows one of the site's text files, texts/NAME.txt for ?name=NAME, in a
# centred PRE block on a pale page.  NAME is taken only when it is lower-case
# letters, digits and hyphens, so it can neither leave the folder nor carry
# markup into the title; anything else is "not found".  The files are the
# site's own text, ready for HTML: the program copies them as they are.
sys=${HTMLPIECES_SYS:-sys.exe}

name=${QUERY_STRING#name=}
case ${QUERY_STRING:-} in name=*) ;; *) name= ;; esac
case $name in '' | *[!a-z0-9-]*) name= ;; esac
if [ -z "$name" ] || [ ! -f "texts/$name.txt" ]; then
  printf 'Status: 404 Not Found\nContent-Type: text/plain; charset=UTF-8\n\nNot found\n'
  exit 0
fi
printf 'Content-Type: text/html; charset=UTF-8\n\n'
exec "$sys" file "$name.txt" UTF-8 'BGCOLOR="#FFFFF0" TEXT="#202020"' "texts/$name.txt"

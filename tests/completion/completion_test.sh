#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The bash completion of sys.exe and kestrolo.exe: each case sets COMP_WORDS
# and COMP_CWORD as bash does for a command line being typed, calls the
# completion function and compares COMPREPLY, sorted, with the words wanted.
# The keywords, the list names of data and the second words of sys, list and
# select are read from the dispatch table, so a keyword added there and not
# here fails.  Then terminal_test.py types command lines into a real bash.
#
#   completion_test.sh [COMPLETION_FILE]   (default: completion/htmlpieces.bash)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
script=${1:-$root/completion/htmlpieces.bash}
table=$root/src/front/commands.cpp

# shellcheck source=/dev/null
source "$script"

# Rows of the table are {count, "keyword", "second", ...}.
sorted_words() { tr ' ' '\n' | sed '/^$/d' | sort -u | paste -sd ' ' -; }
keywords=$(grep -oE '^ *\{[0-9], *"[^"]+"' "$table" | grep -oE '"[^"]+"' | tr -d '"' | sorted_words)
seconds() {
  grep -oE "^ *\\{[0-9], *\"$1\", *\"[^\"]+\"" "$table" | grep -oE '"[^"]+"$' | tr -d '"' | sorted_words
}
data_lists=$(seconds data)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch note.txt notes.md 'two words.txt'
mkdir texts

passed=0
failed=0
# check WANT WORD...: completing the last WORD of the command line WORD...
# must offer exactly WANT (words separated by blanks, a file name with a blank
# in it written with _ for the blank).
check() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _htmlpieces "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | tr ' ' '_' | sorted_words)
  want=$(sorted_words <<<"$want")
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL: %s\n  want: %s\n  got:  %s\n' "$(printf '[%s] ' "$@")" "$want" "$got"
  fi
}

files='note.txt notes.md texts two_words.txt'
# The tables must yield what the cases stand on.
[ "$(wc -w <<<"$keywords")" -gt 20 ] && [ "$(wc -w <<<"$data_lists")" -eq 12 ] || {
  echo "cannot read the keywords from $table: [$keywords] [$data_lists]"
  exit 1
}

# Keywords in the first place, by prefix; nothing for an unknown one.
check "$keywords" sys.exe ''
check "$keywords" kestrolo.exe ''
check 'sel_body sel_body2' sys.exe sel_b
check 'page page-ref page-ref2' sys.exe page
check 'body body-bg' sys.exe bo
check '' sys.exe zzz
# The second word of sys, list, select and data, in any letter case.
check "$(seconds sys)" sys.exe sys ''
check "$(seconds sys)" sys.exe SYS v
check "$(seconds list)" sys.exe list ''
check "$(seconds select)" sys.exe Select t
check "$data_lists" sys.exe data ''
check 'txt-dec txt-dec_j' sys.exe data txt
check 'body body2' sys.exe DATA b
check '' sys.exe data zzz
# File names where a command reads a file, and only there.
check "$files" sys.exe page Title ''
check 'note.txt notes.md' sys.exe page Title no
check 'two_words.txt' sys.exe page Title tw
check "$files" sys.exe file Title UTF-8 ''
check 'note.txt notes.md' sys.exe file Title UTF-8 'BGCOLOR="#FFFFEE"' no
check 'note.txt notes.md' sys.exe page-ref2 next.html 3 n
check '' sys.exe page-ref next.html ''
check '' sys.exe page-ref next.html 3 n
check '' sys.exe header Title ''
check '' sys.exe body-bg n
check '' sys.exe br ''
check '' sys.exe sys ver ''
check '' sys.exe file Title UTF-8 note.txt extra n

# Both names are bound to the function.
for name in sys.exe kestrolo.exe; do
  if complete -p "$name" 2>/dev/null | grep -q -- '-F _htmlpieces'; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: no completion bound to $name"
  fi
done

echo "completion: $passed passed, $failed failed"
# What readline then makes of the words (a slash after a folder, quotes),
# in an interactive bash in a terminal.
python3 "$root/tests/completion/terminal_test.py" "$script" || failed=$((failed + 1))
[ "$failed" -eq 0 ]

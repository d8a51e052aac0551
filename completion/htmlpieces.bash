# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Bash completion for sys.exe and kestrolo.exe, installed under both names in
# /usr/share/bash-completion/completions/ (bash-completion loads the file
# named after the command).  Keywords come first; the second word of sys,
# list, select and data, then file names where a command reads a file.
# Needs nothing of bash-completion itself, so `source` works as well.

_htmlpieces() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    # The words of the dispatch table (src/front/commands.cpp).
    COMPREPLY=($(compgen -W 'body body-bg br data file header href list page page-ref
      page-ref2 sel_align sel_body sel_body2 sel_frame sel_input_type sel_rules
      sel_table sel_td sel_tr sel_valign select sys' -- "$cur"))
    return 0
  fi
  # The program compares keywords without regard to letter case.
  local words=''
  case ${COMP_WORDS[1],,}:$COMP_CWORD in
    sys:2) words='ver' ;;
    list:2 | select:2) words='txtdec' ;;
    data:2) words='body body2 frame rules arign table tr td input_type valign txt-dec
      txt-dec_j' ;;
    # The operand that names a file: page TITLE PATH, page-ref2 URL SECONDS
    # PATH, file TITLE CHARSET PATH and file TITLE CHARSET ATTRIBUTES PATH.
    page:3 | page-ref2:4 | file:4 | file:5)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
      ;;
  esac
  [ -n "$words" ] && COMPREPLY=($(compgen -W "$words" -- "$cur"))
  return 0
}
complete -F _htmlpieces sys.exe kestrolo.exe

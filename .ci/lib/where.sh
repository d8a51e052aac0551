# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Sourced by .ci/run, for itself and before each step: a command that stops
# the script (set -e), in a function, a subshell or a command substitution
# too, is named with its file, line and status, so that no step ends
# without a word.  (Under set -o pipefail, "cmd | head -n 1" ends so with
# status 141 when head leaves before cmd has written: read a command's
# output into a variable first.)
set -E
trap 'ci_status=$?; printf "!! %s, line %s: %s (status %s)\n" "${BASH_SOURCE[0]:-$0}" "$LINENO" \
  "$BASH_COMMAND" "$ci_status" >&2' ERR

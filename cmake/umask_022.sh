# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Runs the command given with a umask of 022, whatever the caller's is.
umask 022
exec "$@"

# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The whole suite again with every LF written as CR LF.
set -euo pipefail
cmake --workflow --preset windows-text

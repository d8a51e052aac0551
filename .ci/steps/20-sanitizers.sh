# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in
# both conventions: the Windows text one has buffer code of its own.
set -euo pipefail
cmake --workflow --preset asan
cmake --workflow --preset asan-windows-text

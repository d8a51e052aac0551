# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The whole suite again with every LF written as CR LF; then the same
# programs, unchanged, on a processor without AVX2 (qemu's Nehalem model),
# where an AVX2 instruction outside the kernel chosen at run time stops the
# program, and the kernel test wants the SSE2 one.
set -euo pipefail
. .ci/lib/apt.sh
cmake --workflow --preset windows-text

[ "$(uname -m)" = x86_64 ] || exit 0
command -v qemu-x86_64-static >/dev/null || apt_install qemu-user-static
start=$(date +%s)
no_avx2=(qemu-x86_64-static -cpu Nehalem)
echo "-- the same tests under ${no_avx2[*]}"
"${no_avx2[@]}" build/windows-text/tests/unit_tests --gtest_brief=1
# The end-to-end runner puts HTMLPIECES_EMULATOR before each program.
HTMLPIECES_EMULATOR="${no_avx2[*]}" ctest --preset windows-text -R '^e2e_'
echo "-- without AVX2 took $(($(date +%s) - start)) s"

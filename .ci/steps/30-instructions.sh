# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Instructions per run: every command family at most 1.15 times a minimal
# static C program that writes the head block (callgrind counts, so the
# figure does not depend on the machine's load).
set -euo pipefail
if ! command -v valgrind >/dev/null || ! command -v cc >/dev/null; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 valgrind gcc libc6-dev
fi
cmake -S . -B build/bench-ci -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/bench-ci --target sys -j "$(nproc)" >/dev/null
bash bench/instructions.sh --check --env bench/environment build/bench-ci/sys.exe
# For the record, not checked: the same with no environment at all.
bash bench/instructions.sh --env /dev/null build/bench-ci/sys.exe

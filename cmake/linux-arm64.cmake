# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Cross-compiles the program for 64-bit ARM Linux (Debian's arm64) with
# g++-aarch64-linux-gnu; the tests run it under qemu-aarch64-static.
#
#   cmake --workflow --preset test-arm64
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HTMLPIECES_CROSS_TRIPLE aarch64-linux-gnu)
set(HTMLPIECES_CROSS_QEMU qemu-aarch64-static)
set(HTMLPIECES_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Cross-compiles the program for 32-bit ARM Linux with hardware floating
# point (Debian's armhf: ARMv7, Thumb-2) with g++-arm-linux-gnueabihf; the
# tests run it under qemu-arm-static.
#
#   cmake --workflow --preset test-armhf
set(CMAKE_SYSTEM_PROCESSOR arm)
set(HTMLPIECES_CROSS_TRIPLE arm-linux-gnueabihf)
set(HTMLPIECES_CROSS_QEMU qemu-arm-static)
set(HTMLPIECES_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

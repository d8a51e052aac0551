# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The part the ARM toolchain files share (linux-arm64.cmake and
# linux-armhf.cmake set the names and include this): Debian's cross
# compilers for the GNU triple HTMLPIECES_CROSS_TRIPLE, and its user-mode
# emulator HTMLPIECES_CROSS_QEMU to run the tests.  The program links
# statically against the architecture's musl where musl-dev:ARCH is
# installed, as the native build does (cmake/musl.cmake), else against
# static glibc.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${HTMLPIECES_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${HTMLPIECES_CROSS_TRIPLE}-g++)
# Where musl.cmake looks for the architecture's musl (its -gnu becomes
# -musl); CMake does not always find it from a cross compiler's paths.
set(CMAKE_LIBRARY_ARCHITECTURE ${HTMLPIECES_CROSS_TRIPLE})

# Libraries and headers come from the target's tree only, programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${HTMLPIECES_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program of the build, the unit tests too, is static: the emulator
# then needs no -L to the target's dynamic loader and libraries, which
# would also send every path the program opens through that tree first.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The emulator is named on the command line: no binfmt registration is
# needed.  It can be replaced with -DCMAKE_CROSSCOMPILING_EMULATOR=...
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(HTMLPIECES_QEMU ${HTMLPIECES_CROSS_QEMU})
  if(HTMLPIECES_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${HTMLPIECES_QEMU})
  endif()
endif()

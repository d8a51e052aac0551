# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Cross-compiles the Windows (x86-64) console program with Debian's MinGW-w64
# compilers; the tests run it under Wine.
#
#   cmake --workflow --preset mingw
#
# The emulator can be replaced with -DCMAKE_CROSSCOMPILING_EMULATOR=...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HTMLPIECES_MINGW_TRIPLE x86_64-w64-mingw32)
# The compilers with POSIX threads: GoogleTest needs std::mutex, which the
# win32 thread model of Debian's GCC 12 lacks.  The program starts no thread,
# and linked statically it imports nothing more for it.
set(CMAKE_C_COMPILER ${HTMLPIECES_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HTMLPIECES_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HTMLPIECES_MINGW_TRIPLE}-windres)

# Libraries and headers come from the target's tree only, programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${HTMLPIECES_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program of the build (the tests too) carries its C++ run time, so
# that it needs no DLL beyond those of Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# GCC keeps the Windows stack 16-byte aligned only, yet may spill a 32-byte
# AVX2 register with an aligned move; the assembler makes every such move
# an unaligned one, which costs nothing on a processor that has AVX2.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Wine runs the programs.  wine64 is called directly: without the 32-bit
# Wine the wrapper script prints a hint on standard error.  Its debug
# channels are silenced so that standard error stays the program's own.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(HTMLPIECES_WINE NAMES wine64 wine PATHS /usr/lib/wine)
  if(HTMLPIECES_WINE MATCHES "wine64$")
    # What the wrapper would set: the loader that starts Wine's own helpers.
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env WINEDEBUG=-all WINELOADER=${HTMLPIECES_WINE} ${HTMLPIECES_WINE})
  elseif(HTMLPIECES_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${HTMLPIECES_WINE})
  endif()
endif()

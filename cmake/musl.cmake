# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Links the program statically against musl, whose start-up costs about half
# of glibc's static start-up: a run of the program is mostly start-up.
#
# Sets HTMLPIECES_LIBC to musl or glibc (a cache entry, so -DHTMLPIECES_LIBC=
# glibc asks for glibc), and provides htmlpieces_use_musl(TARGET), which
# compiles TARGET's sources against musl's headers and links it with musl.
#
# The program uses the C++ standard library for its headers only (no
# exceptions, no RTTI, nothing of libstdc++ is linked), so no C++ run time
# built for musl is needed: the host's libstdc++ headers over musl's C
# headers are enough.  Debian's musl-gcc does this for C with a specs file,
# but its -isystem puts musl's headers before libstdc++'s, whose <cstdlib>
# and friends reach the C headers with #include_next and so must come
# first.  So the include path is set here in full, in the order a C++
# compiler built for musl would use: libstdc++, musl, GCC's own headers.

set(HTMLPIECES_LIBC_DEFAULT glibc)
set(HTMLPIECES_MUSL_WHY "")
if(WIN32 OR NOT HTMLPIECES_STATIC)
  # A Windows build, or a build for the sanitizers or the fuzzer: no musl.
elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(HTMLPIECES_MUSL_WHY "the compiler is ${CMAKE_CXX_COMPILER_ID}, and the musl build needs g++")
else()
  string(REPLACE "-gnu" "-musl" HTMLPIECES_MUSL_TRIPLE "${CMAKE_LIBRARY_ARCHITECTURE}")
  # Debian's musl for every architecture lives in the build machine's own
  # tree (multiarch), not in a cross compiler's: these paths are taken as
  # they stand.
  find_file(HTMLPIECES_MUSL_SPECS musl-gcc.specs
            PATHS /usr/lib/${HTMLPIECES_MUSL_TRIPLE} /usr/lib/musl/lib /usr/local/musl/lib
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  # bits/alltypes.h is musl's own: it tells musl's headers from glibc's.
  find_path(HTMLPIECES_MUSL_INCLUDE bits/alltypes.h
            PATHS /usr/include/${HTMLPIECES_MUSL_TRIPLE} /usr/lib/musl/include
                  /usr/local/musl/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(HTMLPIECES_MUSL_SPECS AND HTMLPIECES_MUSL_INCLUDE)
    set(HTMLPIECES_LIBC_DEFAULT musl)
  else()
    if(CMAKE_CROSSCOMPILING AND HTMLPIECES_DEBIAN_ARCH)
      # For another architecture, its musl-dev alone is enough (no musl-gcc).
      set(musl_packages musl-dev:${HTMLPIECES_DEBIAN_ARCH})
    else()
      set(musl_packages "musl-tools musl-dev")
    endif()
    set(HTMLPIECES_MUSL_WHY "musl is not installed (Debian: apt-get install ${musl_packages})")
  endif()
endif()

set(HTMLPIECES_LIBC ${HTMLPIECES_LIBC_DEFAULT} CACHE STRING
    "C library the program is linked with: musl (static, the faster start) or glibc")
set_property(CACHE HTMLPIECES_LIBC PROPERTY STRINGS musl glibc)
if(HTMLPIECES_LIBC STREQUAL "musl" AND NOT HTMLPIECES_LIBC_DEFAULT STREQUAL "musl")
  message(FATAL_ERROR "HTMLPIECES_LIBC=musl, but the program cannot be linked with musl here"
                      " (${HTMLPIECES_MUSL_WHY}).")
endif()
if(HTMLPIECES_LIBC STREQUAL "musl")
  message(STATUS "The program is linked statically against musl (${HTMLPIECES_MUSL_INCLUDE})")
elseif(HTMLPIECES_MUSL_WHY)
  message(NOTICE "-- The program is linked with glibc: ${HTMLPIECES_MUSL_WHY}. "
                 "Each run then starts about twice as slowly.")
endif()

function(htmlpieces_use_musl target)
  # libstdc++'s directories as the compiler knows them, then GCC's own
  # headers (<emmintrin.h>, <stddef.h>, ...).
  set(cxx_dirs "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(dir MATCHES "/c\\+\\+/")
      list(APPEND cxx_dirs "SHELL:-isystem ${dir}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  target_compile_options(${target} PRIVATE
    -nostdinc ${cxx_dirs}
    "SHELL:-isystem ${HTMLPIECES_MUSL_INCLUDE}"
    "SHELL:-isystem ${gcc_include}"
    # libstdc++'s configuration asks which glibc it runs on; on musl the
    # answer to every such question is no.
    "-D__GLIBC_PREREQ(major,minor)=0")
  # musl's start files and libraries from its specs; only musl's C library
  # and libgcc are linked: -nodefaultlibs keeps libstdc++ and glibc out.
  target_link_options(${target} PRIVATE -static -nodefaultlibs -specs=${HTMLPIECES_MUSL_SPECS})
  target_link_libraries(${target} PRIVATE -Wl,--start-group c gcc -Wl,--end-group)
endfunction()

# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The release: the static program for amd64, arm64 and armhf and the Windows
# build, each configured, built and packed by cpack in a build of its own
# below this one, and every package in one folder with SHA256SUMS:
#
#   cmake --workflow --preset dist     (build/dist/htmlpieces-VERSION/)
#
# Its tests then check that folder: each package there once, nothing else,
# every checksum right, and the documents of the .zip linked as in the
# source tree.  Included by the top CMakeLists.txt when HTMLPIECES_DIST is on.
include(ExternalProject)
include(cmake/package_arches.cmake)

# One build a row: its name, its toolchain file, the compiler that file
# names, and the Debian packages that bring what it needs.
set(dist_builds
  "amd64||g++|g++ musl-tools musl-dev"
  "arm64|linux-arm64.cmake|aarch64-linux-gnu-g++|g++-aarch64-linux-gnu musl-dev:arm64"
  "armhf|linux-armhf.cmake|arm-linux-gnueabihf-g++|g++-arm-linux-gnueabihf musl-dev:armhf"
  "windows|mingw-w64.cmake|x86_64-w64-mingw32-g++-posix|g++-mingw-w64-x86-64")

set(version ${PROJECT_VERSION})
set(release ${CMAKE_BINARY_DIR}/htmlpieces-${version})
find_program(HTMLPIECES_RPMBUILD rpmbuild)
find_program(HTMLPIECES_PYTHON python3)
set(missing "")
if(NOT HTMLPIECES_RPMBUILD)
  string(APPEND missing " rpm")
endif()
if(NOT HTMLPIECES_PYTHON)
  string(APPEND missing " python3")
endif()

set(artifacts "")
set(targets "")
foreach(row IN LISTS dist_builds)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 toolchain)
  list(GET row 2 compiler)
  list(GET row 3 packages)
  find_program(compiler_path_${name} ${compiler})
  if(NOT compiler_path_${name})
    string(APPEND missing " ${packages}")
  endif()
  set(args -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHTMLPIECES_WERROR=ON)
  if(DEFINED HTMLPIECES_MAINTAINER)
    list(APPEND args "-DHTMLPIECES_MAINTAINER=${HTMLPIECES_MAINTAINER}")
  endif()
  if(toolchain)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${toolchain})
  endif()
  if(name STREQUAL "windows")
    list(APPEND artifacts ${name}/htmlpieces-${version}-windows-x64.zip)
  else()
    # The shipped program is musl's: its configure fails where musl is missing.
    list(APPEND args -DHTMLPIECES_LIBC=musl)
    htmlpieces_arch_name(${name} 1 rpm_arch)
    list(APPEND artifacts ${name}/htmlpieces_${version}_${name}.deb
                          ${name}/htmlpieces-${version}-1.${rpm_arch}.rpm
                          ${name}/htmlpieces-${version}-Linux-${name}.tar.gz)
  endif()
  # Built every time (make finds nothing to do where nothing changed), and
  # packed every time after it.
  ExternalProject_Add(dist_${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${name}
    CMAKE_ARGS ${args}
    BUILD_ALWAYS ON
    # cpack under a umask of 022: the .deb's ar members take the modes of
    # the files cpack makes for them.
    INSTALL_COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/umask_022.sh ${CMAKE_CPACK_COMMAND} -C Release
    STEP_TARGETS build)
  list(APPEND targets dist_${name})
endforeach()
if(missing)
  string(REPLACE ";" " " missing "${missing}")
  message(FATAL_ERROR "The release needs what these Debian packages hold:${missing}"
                      " (as root: apt-get install${missing}; musl-dev:ARCH and the cross"
                      " compilers need dpkg --add-architecture ARCH first).")
endif()

add_custom_target(dist_release ALL
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${release} "-DARTIFACTS=${artifacts}"
          -DFROM=${CMAKE_BINARY_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/dist_collect.cmake
  DEPENDS ${targets}
  VERBATIM)

enable_testing()
set(names "")
foreach(artifact IN LISTS artifacts)
  get_filename_component(file ${artifact} NAME)
  list(APPEND names ${file})
endforeach()
add_test(NAME release_folder
  COMMAND ${HTMLPIECES_PYTHON} ${CMAKE_SOURCE_DIR}/tests/package/check_release.py ${release} ${names})
add_test(NAME release_zip_documents
  COMMAND ${HTMLPIECES_PYTHON} ${CMAKE_SOURCE_DIR}/tests/package/doc_links.py
          --zip ${release}/htmlpieces-${version}-windows-x64.zip)
add_test(NAME release_check_faults
  COMMAND ${HTMLPIECES_PYTHON} ${CMAKE_SOURCE_DIR}/tests/package/check_release_test.py)

# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The architectures the packages are made for, one row each: Debian's name,
# the RPM family's, then the processor names uname -m gives there.  Read by
# packaging.cmake and packaging_rpm.cmake, which name the packages, and by
# dist.cmake, which names the release's.
set(HTMLPIECES_PACKAGE_ARCHES
  "amd64 x86_64 x86_64"
  "arm64 aarch64 aarch64"
  "armhf armv7hl armv7l armv8l")

# Sets OUT to the column COLUMN (0 Debian's, 1 the RPM's) of the row that
# holds NAME in any column; to NAME where no row does.
function(htmlpieces_arch_name name column out)
  set(found ${name})
  foreach(row IN LISTS HTMLPIECES_PACKAGE_ARCHES)
    string(REPLACE " " ";" names "${row}")
    if(name IN_LIST names)
      list(GET names ${column} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

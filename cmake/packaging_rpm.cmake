# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The RPM package, made by cpack beside the .deb and the .tar.gz where
# rpmbuild is installed: htmlpieces-VERSION-1.ARCH.rpm, for the RPM family
# (RHEL, AlmaLinux, Rocky, Fedora, openSUSE).  It holds the .deb's files,
# laid out as that family does (cmake/cpack_rpm_layout.cmake), with the same
# program, and is checked with rpmlint against cmake/htmlpieces.rpmlintrc.
# Included by packaging.cmake before CPack.

if(WIN32)
  return()  # the Windows build makes its .zip only
endif()

htmlpieces_arch_name(${HTMLPIECES_PACKAGE_ARCH} 1 HTMLPIECES_RPM_ARCH)

find_program(HTMLPIECES_RPMBUILD rpmbuild)
if(HTMLPIECES_RPMBUILD)
  list(APPEND CPACK_GENERATOR RPM)
else()
  # cpack says so once, when it makes the first package (cpack_rpm_layout.cmake).
  set(CPACK_HTMLPIECES_NO_RPM
      "no RPM package: rpmbuild was not found when the build was configured (Debian: apt-get install rpm)")
endif()
list(GET CPACK_GENERATOR 0 CPACK_HTMLPIECES_FIRST_GENERATOR)
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_rpm_layout.cmake)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${HTMLPIECES_RPM_ARCH})
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_COMPRESSION_TYPE xz)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/rpm_changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/documents/rpm_changelog @ONLY)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/documents/rpm_changelog)
set(CPACK_RPM_DEFAULT_USER root)
set(CPACK_RPM_DEFAULT_GROUP root)
# Directories the package uses but does not own: the system's (the
# filesystem package's on the RPM family), and the completion folders, which
# belong to bash-completion and zsh there.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/licenses /usr/share/man /usr/share/man/man1 /usr/share/man/ja
    /usr/share/man/ja/man1 /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/zsh /usr/share/zsh/site-functions)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/htmlpieces/LICENSE")
# rpmbuild changes nothing in the staged files: they are already stripped
# (cpack_strip.cmake) and compressed as the .deb has them.  Its own strip
# and recompression (the build machine's strip on a program for any
# processor, its own gzip or another compressor) would at best redo the
# same, and would tie the RPM's bytes to that machine's tools.
set(CPACK_RPM_SPEC_INSTALL_POST /bin/true)
# Reproducible: the build time, and every file time past it, are the
# commit's (SOURCE_DATE_EPOCH, cmake/cpack_time.cmake); a fixed build host;
# no build-id links; a single-threaded compressor.
string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
  "%define packager ${HTMLPIECES_MAINTAINER}"
  "%define use_source_date_epoch_as_buildtime 1"
  "%define clamp_mtime_to_source_date_epoch 1"
  "%define _buildhost reproducible"
  "%define _build_id_links none")

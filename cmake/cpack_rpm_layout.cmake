# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Run by cpack after the install into its staging folder, before it packs.
# The RPM holds the .deb's files but for the two that only Debian reads: the
# licence is LICENSE in /usr/share/licenses/htmlpieces (marked %license by
# packaging_rpm.cmake), where the RPM family keeps licences, in place of
# Debian's copyright file, and lintian's override file is left out (the
# rpmlint filters live beside the packaging, cmake/htmlpieces.rpmlintrc).
# Where rpmbuild is missing, the first package made says, in one line, that
# there is no RPM.
if(CPACK_HTMLPIECES_NO_RPM AND CPACK_GENERATOR STREQUAL CPACK_HTMLPIECES_FIRST_GENERATOR)
  message(NOTICE "CPack: ${CPACK_HTMLPIECES_NO_RPM}")
endif()
if(NOT CPACK_GENERATOR STREQUAL "RPM")
  return()
endif()
set(share ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share)
file(REMOVE ${share}/doc/htmlpieces/copyright)
file(REMOVE_RECURSE ${share}/lintian)
file(COPY ${CPACK_HTMLPIECES_SOURCE_DIR}/LICENSE DESTINATION ${share}/licenses/htmlpieces
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

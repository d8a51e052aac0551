# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Run by cpack after the install into its staging folder, before it packs.
# The RPM holds the .deb's files but for the two that only Debian reads: the
# licence is LICENSE in /usr/share/licenses/htmlpieces (marked %license by
# packaging_rpm.cmake), where the RPM family keeps licences, in place of
# Debian's copyright file (the READMEs' LICENSE beside the documents links
# to it), and lintian's override file is left out (the rpmlint filters live
# beside the packaging, cmake/htmlpieces.rpmlintrc).  The zsh completion
# stays in site-functions, where the RPM family's zsh looks.
# Where rpmbuild is missing, the first package made says, in one line, that
# there is no RPM.
if(CPACK_HTMLPIECES_NO_RPM AND CPACK_GENERATOR STREQUAL CPACK_HTMLPIECES_FIRST_GENERATOR)
  message(NOTICE "CPack: ${CPACK_HTMLPIECES_NO_RPM}")
endif()
if(NOT CPACK_GENERATOR STREQUAL "RPM")
  return()
endif()
set(share ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share)
file(REMOVE ${share}/doc/htmlpieces/copyright ${share}/doc/htmlpieces/LICENSE)
file(CREATE_LINK ../../licenses/htmlpieces/LICENSE ${share}/doc/htmlpieces/LICENSE SYMBOLIC)
file(REMOVE_RECURSE ${share}/lintian)
file(COPY ${CPACK_HTMLPIECES_SOURCE_DIR}/LICENSE DESTINATION ${share}/licenses/htmlpieces
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The folder copy made has the builder's umask in its mode.
file(CHMOD ${share}/licenses/htmlpieces PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

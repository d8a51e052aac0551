# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Run by cpack after the install into its staging folder, before it packs:
# the .tar.gz carries LICENSE at its top, as the Windows .zip does.  The .deb
# does not: Debian keeps a package's licence in its copyright file (which
# holds the same text), and lintian reports any other licence file.
if(CPACK_GENERATOR STREQUAL "TGZ")
  file(COPY ${CPACK_HTMLPIECES_SOURCE_DIR}/LICENSE DESTINATION ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
endif()

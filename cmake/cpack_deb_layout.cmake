# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Run by cpack after the install into its staging folder, before it packs:
# in the .deb the zsh completion lies where Debian's zsh looks, in
# vendor-completions (its $fpath has no /usr/share/zsh/site-functions).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(zsh ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/zsh)
# The folder itself is renamed, so that it keeps the mode the install gave it.
file(RENAME ${zsh}/site-functions ${zsh}/vendor-completions)

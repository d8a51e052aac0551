# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Run by cpack after the install into its staging folder, before it packs,
# after the other scripts: every folder and file there gets the mode that a
# umask of 022 gives, folders and programs rwxr-xr-x, other files rw-r--r--.
# The staging folders cpack makes, and the files file(COPY) takes from the
# checkout, carry the builder's umask; the packages must not.
if(NOT CPACK_HTMLPIECES_CHMOD)
  return()  # no chmod where cpack runs: the modes are what the install made
endif()
# (chmod -R leaves the symbolic links it meets alone.)
execute_process(COMMAND ${CPACK_HTMLPIECES_CHMOD} -R u=rwX,go=rX ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "chmod of the staged files failed: ${rc}")
endif()

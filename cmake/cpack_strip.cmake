# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Run by cpack after the install into its staging folder, before it packs:
# the program loses the .comment and .note sections that strip keeps (the
# compilers' version strings), as Debian's own packages do.
file(GLOB programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  if(NOT IS_SYMLINK ${program})
    execute_process(COMMAND ${CPACK_HTMLPIECES_STRIP} --remove-section=.comment
                            --remove-section=.note ${program}
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "strip ${program} failed: ${rc}")
    endif()
  endif()
endforeach()

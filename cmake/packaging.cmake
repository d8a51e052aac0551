# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Installation of the manuals, the completions and the documents, and the
# packages that CPack makes from an install: a .deb and a .tar.gz on Linux, a
# .zip for the Windows build.  (The program and its second name are installed
# by the top CMakeLists.txt.)

# The project has no mail address of its own: whoever builds packages for
# others names themselves here (-DHTMLPIECES_MAINTAINER="Name <address>").
set(HTMLPIECES_MAINTAINER "htmlpieces maintainers <htmlpieces@example.org>"
    CACHE STRING "Maintainer named in the packages")

# Builds OUTPUT, gzip -9n of SOURCE, with the documents target.
function(htmlpieces_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${HTMLPIECES_GZIP} -DIN=${source} -DOUT=${output}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip_file.cmake
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY HTMLPIECES_DOCUMENTS ${output})
endfunction()

# Folders the install makes get these modes whatever the umask of whoever
# builds, so that two builds pack the same bytes.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The READMEs, NEWS (NEWS.ja.md too, once it is there) and the guides in both
# languages with their pictures, into DESTINATION laid out as in the source
# tree, so that the links between them lead where they do there.
function(htmlpieces_install_documents destination)
  set(source ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB news CONFIGURE_DEPENDS ${source}/NEWS*.md)
  install(FILES ${source}/README.md ${source}/README.ja.md ${news} DESTINATION ${destination})
  foreach(folder IN ITEMS doc doc/ja)
    file(GLOB guides CONFIGURE_DEPENDS ${source}/${folder}/*.md)
    install(FILES ${guides} DESTINATION ${destination}/${folder})
  endforeach()
  file(GLOB pictures CONFIGURE_DEPENDS ${source}/doc/images/*.png)
  install(FILES ${pictures} DESTINATION ${destination}/doc/images)
endfunction()

if(WIN32)
  # The .zip: the documents at its top, with LICENSE, which the READMEs link
  # to, and the batch file example.
  htmlpieces_install_documents(.)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION .)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/examples/windows/page.bat DESTINATION examples/windows)
else()
  find_program(HTMLPIECES_GZIP gzip REQUIRED)
  find_program(HTMLPIECES_TAR tar REQUIRED)  # GNU tar, for cmake/cpack_sorted_archive.cmake
  set(docs ${CMAKE_CURRENT_BINARY_DIR}/documents)
  file(MAKE_DIRECTORY ${docs}/ja)
  htmlpieces_gzip(${CMAKE_CURRENT_SOURCE_DIR}/doc/sys.exe.1 ${docs}/sys.exe.1.gz)
  htmlpieces_gzip(${CMAKE_CURRENT_SOURCE_DIR}/doc/ja/sys.exe.1 ${docs}/ja/sys.exe.1.gz)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog.in ${docs}/changelog @ONLY)
  htmlpieces_gzip(${docs}/changelog ${docs}/changelog.gz)
  get_property(documents GLOBAL PROPERTY HTMLPIECES_DOCUMENTS)
  add_custom_target(htmlpieces_documents ALL DEPENDS ${documents})

  install(FILES ${docs}/sys.exe.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${docs}/ja/sys.exe.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
  # kestrolo.exe(1) is the same page as sys.exe(1), in either language.
  foreach(section IN ITEMS man1 ja/man1)
    htmlpieces_install_symlink(sys.exe.1.gz ${CMAKE_INSTALL_MANDIR}/${section}/kestrolo.exe.1.gz)
  endforeach()
  # Bash completion: bash-completion loads the file named after the command.
  set(completions ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/htmlpieces.bash
          DESTINATION ${completions} RENAME sys.exe)
  htmlpieces_install_symlink(sys.exe ${completions}/kestrolo.exe)
  # zsh: compinit loads a #compdef file from a folder on $fpath.  This one
  # is where zsh looks under its own prefix (so /usr/local as well), and the
  # RPM family's; the .deb has it where Debian's zsh looks
  # (cmake/cpack_deb_layout.cmake).
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/_htmlpieces
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/htmlpieces)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/copyright ${docs}/changelog.gz
          DESTINATION ${doc_dir})
  # The documents are not compressed, so that their links work where they are
  # installed.  The READMEs' LICENSE is the copyright file, which holds the
  # same licence (lintian reports a second licence file, not a link).
  htmlpieces_install_documents(${doc_dir})
  htmlpieces_install_symlink(copyright ${doc_dir}/LICENSE)
  # The lintian override belongs to the packages only: a plain cmake --install
  # leaves it out, and CPack installs its component beside the rest.
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME htmlpieces
          COMPONENT lintian EXCLUDE_FROM_ALL)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};htmlpieces;Unspecified;/;${CMAKE_BINARY_DIR};htmlpieces;lintian;/")
  # The examples, where Debian packages keep theirs; the modes are set here,
  # not taken from the checkout, so that every clone packs the same bytes.
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/examples/
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/htmlpieces/examples
          DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
          PATTERN "*.cgi" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
          PATTERN "serve.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

set(CPACK_PACKAGE_NAME htmlpieces)
set(CPACK_PACKAGE_VENDOR "htmlpieces")
set(CPACK_PACKAGE_CONTACT "${HTMLPIECES_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Command-line tool that writes pieces of HTML and whole HTML pages")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "sys.exe (also installed as kestrolo.exe) writes one piece of HTML per run"
    "to standard output: BODY tags, SELECT lists of attribute names, links, line"
    "breaks, the head block of a Japanese-language page, redirect pages and pages"
    "that show a text file. Operands and file contents are inserted without HTML"
    "escaping.")
# Both packages carry the program stripped, as Debian ships programs.
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_strip.cmake
                             ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_licence.cmake
                             ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_deb_layout.cmake)
set(CPACK_HTMLPIECES_STRIP ${CMAKE_STRIP})
find_program(HTMLPIECES_CHMOD chmod)
set(CPACK_HTMLPIECES_CHMOD ${HTMLPIECES_CHMOD})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_sorted_archive.cmake)
set(CPACK_HTMLPIECES_GZIP ${HTMLPIECES_GZIP})
set(CPACK_HTMLPIECES_TAR ${HTMLPIECES_TAR})
find_program(HTMLPIECES_PYTHON python3)  # for the .zip, cmake/sorted_zip.py
set(CPACK_HTMLPIECES_PYTHON ${HTMLPIECES_PYTHON})
# Every time stamp in the packages is the time of the last commit (see the
# file), so that two builds of one commit give the same bytes.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_time.cmake)
set(CPACK_HTMLPIECES_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

# Every package's name says its architecture, in Debian's names (the RPM's
# in the RPM family's, packaging_rpm.cmake): a cross build's from its
# toolchain file (cmake/linux-ARCH.cmake), else from the processor's.
include(cmake/package_arches.cmake)
if(WIN32)
  set(HTMLPIECES_PACKAGE_ARCH x64)  # as Windows names x86-64
elseif(CMAKE_CROSSCOMPILING AND HTMLPIECES_DEBIAN_ARCH)
  set(HTMLPIECES_PACKAGE_ARCH ${HTMLPIECES_DEBIAN_ARCH})
else()
  string(TOLOWER ${CMAKE_SYSTEM_PROCESSOR} processor)
  htmlpieces_arch_name(${processor} 0 HTMLPIECES_PACKAGE_ARCH)
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${HTMLPIECES_PACKAGE_ARCH})
else()
  set(CPACK_SYSTEM_NAME Linux-${HTMLPIECES_PACKAGE_ARCH})
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HTMLPIECES_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The completion files do nothing until bash-completion loads them.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
  if(CMAKE_CROSSCOMPILING AND HTMLPIECES_DEBIAN_ARCH)
    # A cross build's packages are for its architecture, not dpkg's own
    # (cmake/linux-arm64.cmake, linux-armhf.cmake).
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${HTMLPIECES_DEBIAN_ARCH})
  endif()
  if(NOT HTMLPIECES_STATIC)
    # A dynamic program needs the C and C++ run-time libraries.
    find_program(HTMLPIECES_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(HTMLPIECES_DPKG_SHLIBDEPS)
      set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
    endif()
  endif()
endif()

include(cmake/packaging_rpm.cmake)
# Last of the scripts before packing: the modes the umask of whoever builds
# left in the staging folder become the same for everyone.
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_modes.cmake)
include(CPack)

# Installation of the manual and the packages that CPack makes from an install:
# a .deb and a .tar.gz on Linux, a .zip for the Windows build.
# (The two program names are installed by the top CMakeLists.txt.)

set(HTMLPIECES_MAINTAINER "htmlpieces maintainers <htmlpieces@example.org>"
    CACHE STRING "Maintainer named in the packages")

if(WIN32)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION .)
else()
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/sys.exe.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # kestrolo.exe(1) is the same page under the second name.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/kestrolo.exe.1 ".so man1/sys.exe.1\n")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrolo.exe.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
set(CPACK_PACKAGE_HOMEPAGE_URL "https://example.org/htmlpieces")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HTMLPIECES_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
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

include(CPack)

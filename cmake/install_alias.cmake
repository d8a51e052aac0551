# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# kestrolo.exe is the same program as sys.exe under its second accepted name.
# Installed, it is a symbolic link to sys.exe: the program reads its own path
# from the system, which resolves the link, so the guard sees sys.exe.  The
# Windows build, whose archive has no links, installs the second file.

# Installs LINK (a path under the install prefix) as a symbolic link to
# TARGET (relative to LINK's folder), listed in install_manifest.txt with the
# installed files so that removing what the manifest lists removes it too.
function(htmlpieces_install_symlink target link)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
    message(STATUS \"Installing: \${link} -> ${target}\")
    file(CREATE_LINK \"${target}\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
  ")
endfunction()

if(WIN32)
  install(PROGRAMS ${HTMLPIECES_ALIAS} DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  htmlpieces_install_symlink(sys.exe ${CMAKE_INSTALL_BINDIR}/kestrolo.exe)
endif()

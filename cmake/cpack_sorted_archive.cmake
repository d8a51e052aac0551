# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Run by cpack after it made each package: the .tar.gz and the .zip are made
# again with their entries in the order of their names.  cpack adds them in
# the order the file system lists a folder, which differs from one file
# system to the next, and so would the bytes.  Every entry's time is
# SOURCE_DATE_EPOCH's (cmake/cpack_time.cmake); the .tar.gz's owner is root.
if(NOT CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  return()
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  string(TIMESTAMP epoch "%s")  # cpack_time.cmake has said that there is no commit time
endif()
get_filename_component(parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
list(GET CPACK_PACKAGE_FILES 0 package)
file(REMOVE ${package})
if(CPACK_GENERATOR STREQUAL "TGZ")
  # GNU tar sorts, folders among the files; gzip -n leaves the name and time
  # out of its header.
  execute_process(
    COMMAND ${CPACK_HTMLPIECES_TAR} --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
                --mtime=@${epoch} -cf - ${top}
    COMMAND ${CPACK_HTMLPIECES_GZIP} -9n
    WORKING_DIRECTORY ${parent} OUTPUT_FILE ${package} RESULTS_VARIABLE rc)
else()
  # Files and links only, in the order of their names (file(GLOB) sorts):
  # a folder named to cmake -E tar would bring its files in the file
  # system's order; unzip makes the folders from the files' paths.
  file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${parent} ${parent}/${top}/*)
  list(JOIN entries "\n" list)
  file(WRITE ${parent}/entries.txt "${list}\n")
  # Python's zipfile writes each entry's one time and mode alone;
  # cmake -E tar, where there is no Python, the file's access and change
  # times as well, which differ from one build to the next.
  if(CPACK_HTMLPIECES_PYTHON)
    execute_process(
      COMMAND ${CPACK_HTMLPIECES_PYTHON} ${CPACK_HTMLPIECES_SOURCE_DIR}/cmake/sorted_zip.py ${package}
              ${parent} ${parent}/entries.txt ${epoch}
      RESULTS_VARIABLE rc)
  else()
    string(TIMESTAMP mtime "%Y-%m-%d %H:%M:%S UTC" UTC)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E tar cf ${package} --format=zip "--mtime=${mtime}"
              --files-from=${parent}/entries.txt
      WORKING_DIRECTORY ${parent} RESULTS_VARIABLE rc)
  endif()
endif()
if(NOT rc MATCHES "^0(;0)*$")
  message(FATAL_ERROR "making ${package} again, sorted, failed: ${rc}")
endif()

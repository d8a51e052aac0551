# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Makes FOLDER anew with ARTIFACTS (paths below FROM) and SHA256SUMS, one
# "DIGEST  NAME" line each in the order of their names, as sha256sum -c
# reads it.  Fails, and leaves no folder, where an artifact is missing.
file(REMOVE_RECURSE ${FOLDER})
set(names "")
foreach(artifact IN LISTS ARTIFACTS)
  if(NOT EXISTS ${FROM}/${artifact})
    message(FATAL_ERROR "the release lacks ${artifact}: its build made no such package")
  endif()
  get_filename_component(name ${artifact} NAME)
  list(APPEND names ${name})
  set(path_${name} ${FROM}/${artifact})
endforeach()
file(MAKE_DIRECTORY ${FOLDER})
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
  file(COPY_FILE ${path_${name}} ${FOLDER}/${name})
  file(SHA256 ${FOLDER}/${name} digest)
  string(APPEND sums "${digest}  ${name}\n")
endforeach()
file(WRITE ${FOLDER}/SHA256SUMS "${sums}")
list(LENGTH names count)
message(STATUS "The release: ${FOLDER}, ${count} packages and SHA256SUMS")

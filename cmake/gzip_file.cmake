# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Compresses IN into OUT as Debian wants documents: gzip -9n, whose -n leaves
# the file's name and time out of the header, so the bytes depend on the text
# alone.
execute_process(COMMAND ${GZIP} -9n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip -9n ${IN} failed: ${rc}")
endif()

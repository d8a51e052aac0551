# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Read by cpack before it makes each package.  Every time stamp CPack writes
# (the archive headers, each file's time) comes from SOURCE_DATE_EPOCH; when
# the caller has not set it, it is the time of the source tree's last commit,
# so that two builds of one commit, made at any times, give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(HTMLPIECES_GIT git)
  if(HTMLPIECES_GIT)
    execute_process(COMMAND ${HTMLPIECES_GIT} log -1 --format=%ct
                    WORKING_DIRECTORY ${CPACK_HTMLPIECES_SOURCE_DIR}
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc ERROR_QUIET)
  endif()
  if(HTMLPIECES_GIT AND rc EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  else()
    message(WARNING "no commit time and no SOURCE_DATE_EPOCH: the packages carry today's times")
  endif()
endif()
# The .zip's time stamps are MS-DOS times, which have no time zone: libarchive
# writes them in the local one.  UTC, so that they depend on the commit alone.
set(ENV{TZ} UTC)

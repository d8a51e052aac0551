// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Opening a text file and copying it into the page.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace htmlpieces {

// An opened input file, or none (fd < 0).
struct text_file {
  int fd;
  copy_plan plan;  // how its copy into the output stream goes
  // The file's bytes were read whole when it was opened, since the page is
  // written over the file itself: the stream holds them until the run ends,
  // when it writes the page.
  bool held;
};

// True when open_text_file opened the file.
inline bool is_open(const text_file& file) {
  return file.fd >= 0;
}

// Opens `path` for reading; none for any refusal, a directory included.
// Writes nothing.  Where standard output is that very file, written from a
// place before its end, the file is read whole now, before the page can
// overwrite it, and the page is written whole at the end of the run or not
// at all; a file too large to hold, or that fails to read, is none, and the
// run writes nothing.
text_file open_text_file(const char* path);
// Copies the file's bytes into the output stream up to its end or its first
// read error, then closes it.  With the Windows text convention every CR is
// dropped and the first 0x1A ends the input.
void copy_file_text(text_file file);

}  // namespace htmlpieces

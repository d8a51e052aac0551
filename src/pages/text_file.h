// Opening a text file and copying it into the page.
#pragma once

namespace htmlpieces {

// An opened input file, or none (fd < 0).
struct text_file {
  int fd;
};

inline bool is_open(text_file file) {
  return file.fd >= 0;
}

// Opens `path` for reading; none for any refusal, a directory included.
// Writes nothing.
text_file open_text_file(const char* path);
// Copies the file's bytes into the output stream up to its end or its first
// read error, then closes it.  With the Windows text convention every CR is
// dropped and the first 0x1A ends the input.
void copy_file_text(text_file file);

}  // namespace htmlpieces

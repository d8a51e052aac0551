// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Opening the one file a page shows and copying it into the output stream,
// held whole first where the page is written over that very file.
#include "pages/text_file.h"

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "stream/out_stream.h"
#include "stream/whole_file.h"

namespace htmlpieces {
namespace {

// Reads the first `size` bytes of `fd` into memory of the program's own:
// the bytes read, fewer where the file has become shorter since its size
// was taken; -1 on a read error.
long long read_whole(int fd, char* memory, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    long n = read_some(fd, memory + got, size - got);
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(got);
}

// A page written over the file it shows, from a place before the file's
// end, would overwrite bytes not yet read: the file is read whole first, and
// the stream writes the page whole or not at all.  A file that cannot be
// held, or read to its end, is left as it is, and nothing at all is written:
// the page would stand in place of bytes it never showed.
text_file hold_whole(text_file file) {
  char* memory = file.plan.limit <= most_held
                     ? reserve_memory(static_cast<std::size_t>(file.plan.limit))
                     : nullptr;
  const long long got = memory != nullptr
                            ? read_whole(file.fd, memory, static_cast<std::size_t>(file.plan.limit))
                            : -1;
  if (got < 0) {
    out_discard();
    close_file(file.fd);
    return {-1, {}, false};
  }
  file.held = true;
  out_write_over_file(memory, static_cast<std::size_t>(got), file.plan.free_room);
  return file;
}

}  // namespace

text_file open_text_file(const char* path) {
  text_file file = {open_for_reading(path), {}, false};
  if (!is_open(file))
    return file;
  file.plan = out_plan_copy(file.fd);
  if (file.plan.in_place && file.plan.limit > 0)
    return hold_whole(file);
  return file;
}

void copy_file_text(text_file file) {
  if (file.held)
    out_held_file_here();
  else
    out_copy_fd(file.fd, file.plan);
  close_file(file.fd);
}

}  // namespace htmlpieces

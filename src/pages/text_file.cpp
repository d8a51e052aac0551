#include "pages/text_file.h"

#include <cstddef>
#include <cstring>

#include "out/out_stream.h"
#include "out/platform_io.h"

namespace htmlpieces {
namespace {

// Drops every CR of `block` in place and returns the new size.
std::size_t drop_carriage_returns(char* block, std::size_t size) {
  char* end = block + size;
  char* cr = static_cast<char*>(std::memchr(block, '\r', size));
  if (cr == nullptr)
    return size;
  char* to = cr;
  for (const char* from = cr + 1; from < end; ++from) {
    const char* next =
        static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
    const char* run_end = next != nullptr ? next : end;
    std::memmove(to, from, static_cast<std::size_t>(run_end - from));
    to += run_end - from;
    from = run_end;
  }
  return static_cast<std::size_t>(to - block);
}

// Reads as the reference platform's text streams do: every CR dropped, and
// the first 0x1A is the end of the input.
void copy_as_windows_text(int fd) {
  // Small enough to stay in the processor's cache with the output buffer,
  // which keeps both the time and the memory of a copy near cat's.
  static char block[64 * 1024];
  while (!out_failed()) {
    long n = read_some(fd, block, sizeof block);
    if (n <= 0)
      return;
    auto size = static_cast<std::size_t>(n);
    const void* eof_mark = std::memchr(block, 0x1A, size);
    if (eof_mark != nullptr)
      size = static_cast<std::size_t>(static_cast<const char*>(eof_mark) - block);
    out_write(block, drop_carriage_returns(block, size));
    if (eof_mark != nullptr)
      return;
  }
}

}  // namespace

text_file open_text_file(const char* path) {
  return {open_for_reading(path)};
}

void copy_file_text(text_file file) {
  if (out_windows_text())
    copy_as_windows_text(file.fd);
  else
    out_copy_fd(file.fd);
  close_file(file.fd);
}

}  // namespace htmlpieces

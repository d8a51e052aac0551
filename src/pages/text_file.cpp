#include "pages/text_file.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "out/out_stream.h"
#include "out/platform_io.h"

namespace htmlpieces {
namespace {

constexpr char eof_mark = 0x1A;

// Moves the bytes of [from, end) that are not CR down to `to`; a CR costs no
// branch.  `to` never passes `from`, so a block is compacted in place.
char* keep_all_but_cr(char* to, const char* from, const char* end) {
  for (; from < end; ++from) {
    *to = *from;
    to += *from != '\r';
  }
  return to;
}

#ifdef __SSE2__
__m128i load16(const char* from) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

// 0xFF in each place of the 16 bytes at `from` that holds a CR or a 0x1A.
__m128i crs_and_marks(const char* from) {
  const __m128i bytes = load16(from);
  return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(eof_mark)));
}

unsigned bits(__m128i flags) {
  return static_cast<unsigned>(_mm_movemask_epi8(flags));
}
#endif

// The first CR or 0x1A in [from, end), or `end`.  Most text holds neither,
// so 64 bytes are looked at a step, with nothing stored.
const char* find_cr_or_mark(const char* from, const char* end) {
#ifdef __SSE2__
  for (; end - from >= 64; from += 64) {
    const __m128i found =
        _mm_or_si128(_mm_or_si128(crs_and_marks(from), crs_and_marks(from + 16)),
                     _mm_or_si128(crs_and_marks(from + 32), crs_and_marks(from + 48)));
    if (bits(found) != 0)
      break;
  }
  for (; end - from >= 16; from += 16) {
    if (const unsigned found = bits(crs_and_marks(from)))
      return from + std::countr_zero(found);
  }
#endif
  while (from < end && *from != '\r' && *from != eof_mark) ++from;
  return from;
}

// Drops every CR of `block` in place, up to its first 0x1A if it holds one;
// returns the bytes kept and tells whether a 0x1A ended the text.  Nothing
// moves before the first CR; after it, 16 bytes move a step, and a step
// that holds a CR is compacted byte by byte.  (The C library's memchr and
// memmove are plain loops under some C libraries, far slower than this.)
std::size_t keep_text(char* block, std::size_t size, bool& ended) {
  const char* const end = block + size;
  const char* from = find_cr_or_mark(block, end);
  char* to = block + (from - block);
#ifdef __SSE2__
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = load16(from);
    const unsigned marks = bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(eof_mark)));
    if (marks != 0) {
      ended = true;
      return static_cast<std::size_t>(keep_all_but_cr(to, from, from + std::countr_zero(marks)) -
                                      block);
    }
    if (bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
      to += 16;
    } else {
      to = keep_all_but_cr(to, from, from + 16);
    }
  }
#endif
  const char* stop = from;
  while (stop < end && *stop != eof_mark) ++stop;
  ended = stop < end;
  return static_cast<std::size_t>(keep_all_but_cr(to, from, stop) - block);
}

// Reads as the reference platform's text streams do: every CR dropped, and
// the first 0x1A is the end of the input.
void copy_as_windows_text(int fd, std::uint64_t limit) {
  // Small enough to stay in the processor's cache with the output buffer,
  // which keeps both the time and the memory of a copy near cat's.
  HTMLPIECES_LARGE_BUFFER static char block[64 * 1024];
  bool ended = false;
  while (!ended && limit != 0 && !out_failed()) {
    long n = read_some(fd, block, within(sizeof block, limit));
    if (n <= 0)
      return;
    limit -= static_cast<std::uint64_t>(n);
    out_write(block, keep_text(block, static_cast<std::size_t>(n), ended));
  }
}

// The most the program holds to write a page over the file it shows: far
// more than any page, and little enough that the small machines that run
// CGI scripts have it to spare, in a 32-bit address space too.
constexpr std::uint64_t most_held = std::uint64_t{256} << 20;

// Reads the first `size` bytes of `fd` into memory of the program's own;
// the bytes read, which a read error or an early end make fewer.
std::size_t read_whole(int fd, char* memory, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    long n = read_some(fd, memory + got, size - got);
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// A page written over the file it shows, from a place before the file's
// end, would overwrite bytes not yet read: the file is read whole first, and
// the file ends with the page.  One that cannot be held is left as it is,
// and nothing at all is written.
text_file hold_whole(text_file file) {
  char* memory = file.plan.limit <= most_held
                     ? reserve_memory(static_cast<std::size_t>(file.plan.limit))
                     : nullptr;
  if (memory == nullptr) {
    out_discard();
    close_file(file.fd);
    return {-1, {}, nullptr, 0};
  }
  file.held = memory;
  file.held_size = read_whole(file.fd, memory, static_cast<std::size_t>(file.plan.limit));
  out_cut_file_at_end();
  return file;
}

void copy_held(const text_file& file) {
  std::size_t size = file.held_size;
  if (out_windows_text()) {
    bool ended = false;
    size = keep_text(file.held, size, ended);
  }
  out_write(file.held, size);
  release_memory(file.held, static_cast<std::size_t>(file.plan.limit));
}

}  // namespace

text_file open_text_file(const char* path) {
  text_file file = {open_for_reading(path), {}, nullptr, 0};
  if (!is_open(file))
    return file;
  file.plan = out_plan_copy(file.fd);
  if (file.plan.in_place && file.plan.limit > 0)
    return hold_whole(file);
  return file;
}

void copy_file_text(text_file file) {
  if (file.held != nullptr)
    copy_held(file);
  else if (out_windows_text())
    copy_as_windows_text(file.fd, file.plan.limit);
  else
    out_copy_fd(file.fd, file.plan);
  close_file(file.fd);
}

}  // namespace htmlpieces

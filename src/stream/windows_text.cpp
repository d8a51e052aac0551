#include "stream/windows_text.h"

#include <bit>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

}  // namespace

// Nothing moves before the first CR; after it, 16 bytes move a step, and a step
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

// A copied file brings megabytes of short lines, so 16 bytes are taken at a time: they are stored
// whole, then for each LF among them CR LF and the 16 bytes that follow it are stored one place
// further on.  The stores past the end of a step are garbage that the next step overwrites.  The
// input moves by 16 bytes a step whatever it holds, so the loads never wait for the stores, and a
// step with one LF or none takes no branch that depends on the text.
std::size_t expand_line_ends(char* to, const char* from, std::size_t size) {
  char* const start = to;
  const char* const end = from + size;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  // A step reads up to 32 bytes and writes up to 48.
  while (end - from >= 48) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    // The first LF, or a place just past the 16 bytes when there is none.
    std::size_t at = static_cast<std::size_t>(std::countr_zero(found | 0x10000u));
    std::size_t lfs = found != 0;
    to[at] = '\r';
    to[at + 1] = '\n';
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 2),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 1)));
    for (found &= found - 1; found != 0; found &= found - 1, ++lfs) {
      at = static_cast<std::size_t>(std::countr_zero(found));
      to[at + lfs] = '\r';
      to[at + lfs + 1] = '\n';
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + lfs + 2),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 1)));
    }
    from += 16;
    to += 16 + lfs;
  }
#endif
  for (; from < end; ++from) {
    if (*from == '\n')
      *to++ = '\r';
    *to++ = *from;
  }
  return static_cast<std::size_t>(to - start);
}

}  // namespace htmlpieces

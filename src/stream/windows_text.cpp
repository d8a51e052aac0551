// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Windows text both ways: LF to CR LF on writing, CR dropped and 0x1A ending
// a copied file, byte by byte and with SSE2 and AVX2, chosen at the first copy.
#include "stream/windows_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif
// The wider kernel needs per-function targets, a way to ask the processor,
// and a compiler that lets the shared steps below be compiled for AVX2 only
// inside the kernel that flattens them: x86-64 with GCC (clang refuses a
// vector argument of a function compiled without AVX, even one inlined).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HTMLPIECES_AVX2 1
#include <cpuid.h>
#endif

namespace htmlpieces {
namespace {

constexpr char eof_mark = 0x1A;

// ------------------------------------------------------------ byte by byte

std::size_t expand_bytes(char* to, const char* from, std::size_t size) {
  char* const start = to;
  for (const char* const end = from + size; from < end; ++from) {
    if (*from == '\n')
      *to++ = '\r';
    *to++ = *from;
  }
  return static_cast<std::size_t>(to - start);
}

// Every CR dropped, every LF as CR LF, up to the first 0x1A: a CR and a
// plain byte cost no branch, only the 0x1A does.
char* file_bytes(char* to, const char* from, const char* end, bool& ended) {
  for (; from < end; ++from) {
    const char c = *from;
    if (c == eof_mark) {
      ended = true;
      break;
    }
    to[0] = '\r';
    to[c == '\n'] = c;
    to += (c != '\r') + (c == '\n');
  }
  return to;
}

std::size_t file_text_bytes(char* to, const char* from, std::size_t size, bool& ended) {
  ended = false;
  return static_cast<std::size_t>(file_bytes(to, from, from + size, ended) - to);
}

bool always() {
  return true;
}

// ------------------------------------------------------ vector instructions
//
// A step takes `width` bytes.  It stores them whole, then for each place
// where a CR goes in, that CR and the bytes from the place on, one further
// along; the stores past the end of the step are garbage that the next step
// overwrites.  The input moves by a whole step whatever it holds, so the
// loads never wait for the stores, and a step with one CR to put in, or
// none, takes no branch that depends on the text.
//
// A file's text needs a CR before each LF and no other CR.  A CR that stands
// before an LF is kept and that LF gets none; any other CR is dropped.  A
// step with a CR to drop, or a 0x1A, goes byte by byte; so does the last
// stretch of a block, and the byte by byte way drops every CR and puts one
// before every LF, which writes the same bytes.

#ifdef __SSE2__
struct sse2 {
  using bytes = __m128i;
  static constexpr std::size_t width = 16;
  static constexpr bool has_tables = false;  // SSE2 has no byte shuffle
  static bytes load(const char* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  }
  static void store(char* to, bytes b) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), b); }
  // Bit i set where byte i is `c`.
  static std::uint32_t places(bytes b, char c) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(c))));
  }
  // Not 0 when a byte is a CR or a 0x1A.
  static std::uint32_t crs_or_marks(bytes b) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(b, _mm_set1_epi8(eof_mark)))));
  }
};
#endif

#ifdef HTMLPIECES_AVX2
// Shuffles for eight bytes at a time, by the mask of their special places:
// `spread` puts a CR before each marked byte (the CRs from `crs`), `keep`
// leaves each marked byte out.  0x80 writes 0.
struct eight_byte_tables {
  alignas(16) unsigned char spread[256][16];
  alignas(16) unsigned char crs[256][16];
  alignas(16) unsigned char keep[256][16];
};

constexpr eight_byte_tables make_tables() {
  eight_byte_tables t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned spread = 0, kept = 0;
    for (unsigned i = 0; i < 8; ++i) {
      const bool marked = (mask >> i & 1) != 0;
      if (marked) {
        t.crs[mask][spread] = '\r';
        t.spread[mask][spread++] = 0x80;
      } else {
        t.keep[mask][kept++] = static_cast<unsigned char>(i);
      }
      t.spread[mask][spread++] = static_cast<unsigned char>(i);
    }
    for (; spread < 16; ++spread) t.spread[mask][spread] = 0x80;
    for (; kept < 16; ++kept) t.keep[mask][kept] = 0x80;
  }
  return t;
}

constexpr eight_byte_tables tables = make_tables();

// The steps below take these by value: they are only ever compiled inside
// the AVX2 kernels, which flatten them (see expand_avx2), so no call passes
// a vector in a way the rest of the program would not.
#pragma GCC diagnostic ignored "-Wpsabi"
struct avx2 {
  using bytes = __m256i;
  static constexpr std::size_t width = 32;
  [[gnu::target("avx2")]] static bytes load(const char* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  }
  [[gnu::target("avx2")]] static void store(char* to, bytes b) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), b);
  }
  [[gnu::target("avx2")]] static std::uint32_t places(bytes b, char c) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(c))));
  }
  // One lookup by the low four bits: the CR (0x0D) and the 0x1A are the
  // only bytes equal to their entry (a byte with the high bit set looks up
  // 0, which it is not).
  [[gnu::target("avx2")]] static std::uint32_t crs_or_marks(bytes b) {
    const __m256i table = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, eof_mark, 0, 0, '\r', 0, 0));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, b), b)));
  }

  // Eight bytes at a time through the tables, at the same cost however many
  // places are marked: for steps dense with LFs, and for CRs to drop.
  static constexpr bool has_tables = true;
  [[gnu::target("avx2")]] static __m128i group(bytes b, unsigned g) {
    const __m128i half = g < 2 ? _mm256_castsi256_si128(b) : _mm256_extracti128_si256(b, 1);
    return g % 2 == 0 ? half : _mm_srli_si128(half, 8);
  }
  [[gnu::target("avx2")]] static __m128i row(const unsigned char (&table)[256][16], unsigned m) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table[m]));
  }
  // Stores the step with a CR before each place of `crs`; how many went in.
  [[gnu::target("avx2")]] static std::size_t store_spread(char* to, bytes b, std::uint32_t crs) {
    char* const start = to;
    for (unsigned g = 0; g < 4; ++g) {
      const unsigned m = crs >> (8 * g) & 0xFF;
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(to),
          _mm_or_si128(_mm_shuffle_epi8(group(b, g), row(tables.spread, m)), row(tables.crs, m)));
      to += 8 + std::popcount(m);
    }
    return static_cast<std::size_t>(to - start) - width;
  }
  // Stores the step without the bytes of `crs`; returns the bytes stored.
  [[gnu::target("avx2")]] static std::size_t store_without(char* to, bytes b, std::uint32_t crs) {
    char* const start = to;
    for (unsigned g = 0; g < 4; ++g) {
      const unsigned m = crs >> (8 * g) & 0xFF;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                       _mm_shuffle_epi8(group(b, g), row(tables.keep, m)));
      to += 8 - std::popcount(m);
    }
    return static_cast<std::size_t>(to - start);
  }
};

// AVX2 in the processor, and its registers saved by the system.
bool avx2_runs_here() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
    return false;
  unsigned saved_low = 0, saved_high = 0;
  __asm__("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
  if ((saved_low & 0x6) != 0x6)  // the SSE and AVX register state
    return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}
#endif

// Stores the step `b` from `from` at `to` with a CR before each place of
// `crs`; returns how many went in.
template <class V>
inline std::size_t store_with_crs(char* to, const char* from, typename V::bytes b,
                                  std::uint32_t crs) {
  V::store(to, b);
  // The first place, or one just past the step when there is none.
  auto at = static_cast<std::size_t>(std::countr_zero(std::uint64_t{crs} | (1ull << V::width)));
  std::size_t added = crs != 0;
  to[at] = '\r';
  V::store(to + at + 1, V::load(from + at));
  for (crs &= crs - 1; crs != 0; crs &= crs - 1, ++added) {
    at = static_cast<std::size_t>(std::countr_zero(crs));
    to[at + added] = '\r';
    V::store(to + at + added + 1, V::load(from + at));
  }
  return added;
}

// Stores the step `b` from `from` with a CR before each place of `crs`, by
// the way that suits how many there are; returns how many went in.
template <class V>
inline std::size_t store_step(char* to, const char* from, typename V::bytes b, std::uint32_t crs) {
  if constexpr (V::has_tables) {
    if (std::popcount(crs) > 2)
      return V::store_spread(to, b, crs);
  }
  return store_with_crs<V>(to, from, b, crs);
}

// Steps of `expand` while two whole steps are left (a step reads up to
// twice its width); returns the end of what it wrote.
template <class V>
inline char* expand_steps(char* to, const char*& from, const char* end) {
  for (; end - from >= static_cast<std::ptrdiff_t>(2 * V::width); from += V::width) {
    const typename V::bytes b = V::load(from);
    to += V::width + store_step<V>(to, from, b, V::places(b, '\n'));
  }
  return to;
}

// Steps of `file_text`, up to a step that must go byte by byte.
template <class V>
inline char* file_steps(char* to, const char*& from, const char* end, bool& ended) {
  while (end - from >= static_cast<std::ptrdiff_t>(2 * V::width)) {
    const typename V::bytes b = V::load(from);
    std::uint32_t lfs = V::places(b, '\n');
    std::uint32_t last_cr = 0;
    if (V::crs_or_marks(b) != 0) {  // most text has neither: one test
      const std::uint32_t crs = V::places(b, '\r');
      const std::uint32_t lfs_after = V::places(V::load(from + 1), '\n');
      const std::uint32_t marks = V::places(b, eof_mark);
      if (((crs & ~lfs_after) | marks) != 0) {
        if constexpr (V::has_tables) {
          if ((marks | lfs) == 0) {  // CRs to drop and no LF: old Macintosh text
            to += V::store_without(to, b, crs);
            from += V::width;
            continue;
          }
        }
        to = file_bytes(to, from, from + V::width, ended);
        if (ended)
          return to;
        from += V::width;
        continue;
      }
      // A CR that ends the step is dropped (the next step writes over it),
      // and its LF gets one in the next step, as every LF after a step's
      // edge.
      lfs &= ~(crs << 1);
      last_cr = crs >> (V::width - 1);
    }
    to += V::width - last_cr + store_step<V>(to, from, b, lfs);
    from += V::width;
  }
  return to;
}

template <class V>
[[gnu::flatten]] std::size_t expand_vector(char* to, const char* from, std::size_t size) {
  const char* const end = from + size;
  char* last = expand_steps<V>(to, from, end);
  return static_cast<std::size_t>(last - to) +
         expand_bytes(last, from, static_cast<std::size_t>(end - from));
}

template <class V>
[[gnu::flatten]] std::size_t file_text_vector(char* to, const char* from, std::size_t size,
                                              bool& ended) {
  const char* const end = from + size;
  ended = false;
  char* last = file_steps<V>(to, from, end, ended);
  if (!ended)
    last = file_bytes(last, from, end, ended);
  return static_cast<std::size_t>(last - to);
}

#ifdef HTMLPIECES_AVX2
// Flattened, so that every step is compiled for AVX2 inside them.
[[gnu::target("avx2"), gnu::flatten]] std::size_t expand_avx2(char* to, const char* from,
                                                              std::size_t size) {
  return expand_vector<avx2>(to, from, size);
}

[[gnu::target("avx2"), gnu::flatten]] std::size_t file_text_avx2(char* to, const char* from,
                                                                 std::size_t size, bool& ended) {
  return file_text_vector<avx2>(to, from, size, ended);
}
#endif

// clang-format off
constexpr text_kernel kernels[] = {
  {"bytes", always, expand_bytes, file_text_bytes},
#ifdef __SSE2__
  {"sse2", always, expand_vector<sse2>, file_text_vector<sse2>},
#endif
#ifdef HTMLPIECES_AVX2
  {"avx2", avx2_runs_here, expand_avx2, file_text_avx2},
#endif
};
// clang-format on

// The widest kernel every processor of the build runs: the last that runs
// without asking.
constexpr const text_kernel& widest_without_asking() {
  const text_kernel* widest = kernels;
  for (const text_kernel& kernel : kernels)
    if (kernel.runs_here == always)
      widest = &kernel;
  return *widest;
}
constexpr const text_kernel& baseline = widest_without_asking();

const text_kernel* fastest;  // chosen on the first call of fastest_text_kernel

}  // namespace

std::span<const text_kernel> text_kernels() {
  return kernels;
}

const text_kernel& fastest_text_kernel() {
  if (fastest == nullptr) {
    fastest = &baseline;
    for (const text_kernel& kernel : kernels)
      if (kernel.runs_here())
        fastest = &kernel;  // the kernels stand in order of speed
  }
  return *fastest;
}

std::size_t expand_line_ends(char* to, const char* from, std::size_t size) {
  return baseline.expand(to, from, size);
}

// A CR before an LF is kept and that LF gains none, which is the same count
// as one dropped and one gained.
std::size_t file_text_size(const char* from, std::size_t size) {
  if (const void* mark = std::memchr(from, eof_mark, size))
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - from);
  std::size_t size_out = size;
  for (const char* const end = from + size; from < end; ++from)
    size_out += static_cast<std::size_t>(*from == '\n') - static_cast<std::size_t>(*from == '\r');
  return size_out;
}

}  // namespace htmlpieces
